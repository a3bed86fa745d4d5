// The real program's first stretch in a terminal: offline mode, and a working folder that
// cannot be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "harness.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Ends what the program left running from its working folder (the private adb server that
// goes on after Ctrl+C), by process id.
void endProcessesStartedFrom(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(folder + "/", 0) == 0) ::kill(std::stoi(name), SIGKILL);
    }
}

class StartupE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = e2e::makeTempDir("startup");
        options.program = e2e::copyProgramTo(folder);
        options.workingDirectory = folder;
        // The update endpoint is out of reach: every request goes to a proxy that refuses.
        options.environment = {{"https_proxy", "http://127.0.0.1:1"}, {"HTTPS_PROXY", "http://127.0.0.1:1"},
                               {"no_proxy", ""}, {"NO_PROXY", ""}};
    }
    void TearDown() override {
        endProcessesStartedFrom(folder);
        fs::remove_all(folder);
    }

    std::string folder;
    e2e::Options options;
};

TEST_F(StartupE2E, OfflineStartGoesOnWithoutTheUpdate) {
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("Версия скрипта", 30s)) << t.text();

    const auto event = t.find("Проверка доступа в Интернет");
    ASSERT_TRUE(event.has_value()) << t.text();
    const auto closed = t.row(event->y).find("ДОСТУП ОТСУТСТВУЕТ");
    ASSERT_NE(closed, std::string::npos) << t.row(event->y);
    const auto missing = t.find("ДОСТУП ОТСУТСТВУЕТ");
    const e2e::ScreenCell warn = t.cell(missing->x, missing->y);
    EXPECT_TRUE(warn.fg.r == 255 && warn.fg.g >= 120 && warn.fg.g <= 200 && warn.fg.b == 0)
        << "orange expected, got " << int(warn.fg.r) << "," << int(warn.fg.g) << "," << int(warn.fg.b);

    const auto internet = t.find("Интернет");
    ASSERT_TRUE(internet.has_value());
    const std::string internetRow = t.row(internet->y);
    EXPECT_NE(internetRow.find("НЕТ"), std::string::npos) << internetRow;

    const auto version = t.find("Версия скрипта");
    const auto unchecked = t.find("Не проверялась");
    ASSERT_TRUE(unchecked.has_value()) << t.text();
    EXPECT_EQ(unchecked->y, version->y);
    EXPECT_EQ(t.cell(unchecked->x, unchecked->y).fgIndex, 8);  // the palette's gray
    EXPECT_FALSE(t.find("Обнаружена новая версия").has_value());

    // The working folder beside the program holds the fresh test file.
    EXPECT_EQ(fs::file_size(folder + "/velmora_perm_tmp/testkey.k5"), 1024u);

    t.send(e2e::keys::CtrlC);
    EXPECT_EQ(t.waitForExit(5s), 0);
}

TEST_F(StartupE2E, WorkingFolderThatCannotBeMadeEndsWithTheFatalBanner) {
    std::ofstream(folder + "/velmora_perm_tmp") << "a file in the working folder's place";
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("Нажмите ENTER для выхода", 30s)) << t.text();
    EXPECT_TRUE(t.find("Фатальная ошиибка. Инсталлятору не достататочно прав").has_value()) << t.text();
    EXPECT_FALSE(t.find("ERROR").has_value()) << t.text();
    EXPECT_FALSE(t.find("Интернет").has_value());

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(5s), 0);
    EXPECT_TRUE(fs::is_regular_file(folder + "/velmora_perm_tmp"));
}

}  // namespace
