#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each run works on a copy of the program in its own folder, so that what the program writes
// beside itself stays out of the build folder.
class ScreenE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = e2e::makeTempDir("screen");
        options.program = e2e::copyProgramTo(folder);
        options.workingDirectory = folder;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string folder;
    e2e::Options options;
};

TEST_F(ScreenE2E, LayoutHostCheckAndCtrlC) {
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("Проверка операционной системы", 10s)) << t.text();
    auto shownAt = std::chrono::steady_clock::now();
    auto event = t.find("Проверка операционной системы");
    EXPECT_NE(t.row(event->y).find("0 %"), std::string::npos) << t.row(event->y);

    // Logo, both panel titles and the title row. The first frame may still be arriving.
    ASSERT_TRUE(t.waitForText("Версия:1.15", 5s)) << t.text();
    EXPECT_TRUE(t.find("V  E  L  M  O  R  A").has_value()) << t.text();
    EXPECT_TRUE(t.find("Процесс коррекции разрешений").has_value());
    EXPECT_TRUE(t.find("Информация").has_value());
    auto title = t.find("Корректор android-разрешений");
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->y, 58);
    EXPECT_NE(t.row(58).find("Версия:1.15"), std::string::npos);

    // The event closes with "OK" after about 2 s.
    ASSERT_TRUE(t.waitUntil([&](const e2e::Terminal& s) { return s.row(event->y).find("OK") != std::string::npos; }, 10s))
        << t.row(event->y);
    auto took = std::chrono::steady_clock::now() - shownAt;
    EXPECT_GE(took, 1800ms);
    EXPECT_EQ(t.row(event->y).find("0 %"), std::string::npos);

    // "Host OS" reads "Linux x64" in green.
    ASSERT_TRUE(t.waitForText("Host OS", 5s));
    auto host = t.find("Host OS");
    auto value = t.find("Linux x64");
    ASSERT_TRUE(value.has_value()) << t.row(host->y);
    EXPECT_EQ(value->y, host->y);
    e2e::ScreenCell cell = t.cell(value->x, value->y);
    EXPECT_EQ(cell.fgIndex, 2);  // the palette's green
    EXPECT_EQ(t.cell(host->x, host->y).fgIndex, 15);  // the name in white

    t.send(e2e::keys::CtrlC);
    EXPECT_EQ(t.waitForExit(5s), 0);
}

TEST_F(ScreenE2E, SmallTerminalShowsTheSizeWarning) {
    options.columns = 80;
    options.rows = 24;
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("=РЕКОМЕНДУЕТСЯ УВЕЛИЧИТЬ РАЗМЕР ЭТОГО ОКНА=", 10s)) << t.text();
    // Growing the terminal takes the warning away.
    t.resize(200, 60);
    EXPECT_TRUE(t.waitUntil([](const e2e::Terminal& s) { return !s.find("РЕКОМЕНДУЕТСЯ").has_value() && s.find("Версия:1.15"); }, 5s))
        << t.text();
    t.send(e2e::keys::CtrlC);
    EXPECT_EQ(t.waitForExit(5s), 0);
}

TEST_F(ScreenE2E, ExitBannerIgnoresEscapeAndItsButtonEndsTheProgramWithTheTerminalRestored) {
    // A plain file in place of the working folder makes the start-up checks fail with a fatal banner.
    std::ofstream(fs::path(folder) / "velmora_perm_tmp") << "not a folder";
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("Нажмите ENTER для выхода", 15s)) << t.text();
    auto button = t.find("Выход");
    ASSERT_TRUE(button.has_value());
    auto text = t.find("Фатальная ошиибка.");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(t.cell(text->x, text->y).bgIndex, 9);  // level 4: red
    EXPECT_FALSE(t.find("ERROR:").has_value());      // codes 8000..8999 are never shown

    t.send(e2e::keys::Escape);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(t.find("Выход").has_value());

    std::size_t before = t.rawOutput().size();
    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(5s), 0);
    // The program left the alternate screen on its way out.
    t.waitUntil([&](const e2e::Terminal& s) { return s.rawOutput().find("\x1b[?1049l", before) != std::string::npos; }, 2s);
    EXPECT_NE(t.rawOutput().find("\x1b[?1049l", before), std::string::npos);
}

TEST_F(ScreenE2E, UnknownTerminalEndsWithAnErrorBeforeAnythingIsShown) {
    options.term = "vlm-no-such-terminal";
    e2e::Terminal t(options);
    auto status = t.waitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(t.waitForText("vlm-no-such-terminal", 5s)) << t.rawOutput();
    EXPECT_FALSE(t.find("Процесс коррекции").has_value());
}

}  // namespace
