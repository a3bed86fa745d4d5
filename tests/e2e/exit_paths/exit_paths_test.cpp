// The real program's ways out: Ctrl+C while it waits for the units, for the owner's consent
// and for a command that never ends, each leaving the terminal as it found it; a second start
// over the working folder left behind; the exit banner removing a folder with foreign files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "car_process.h"
#include "harness.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

class ExitPathsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = e2e::makeTempDir("exit-paths");
        fs::create_directory(folder + "/home");
        workDir = folder + "/velmora_perm_tmp";
        options.program = e2e::copyProgramTo(folder);
        options.workingDirectory = folder;
        options.environment = {{"https_proxy", "http://127.0.0.1:1"}, {"HTTPS_PROXY", "http://127.0.0.1:1"},
                               {"no_proxy", ""}, {"NO_PROXY", ""}, {"HOME", folder + "/home"}};
    }
    void TearDown() override {
        car.reset();
        e2e::endProcessesStartedFrom(folder);
        fs::remove_all(folder);
    }

    void startCar(const json& scenario) {
        car = std::make_unique<e2e::CarProcess>(e2e::writeScenario(folder, "car.json", scenario), folder + "/record.jsonl");
    }

    // Options for one start whose terminal settings are written to stty after the program.
    e2e::Options watched(const std::string& stty) {
        e2e::Options o = options;
        e2e::recordTerminalStateAfterExit(o, stty);
        return o;
    }

    // Ctrl+C ends the program with status 0 and leaves the terminal usable.
    void expectCtrlCEndsCleanly(e2e::Terminal& t, const std::string& stty) {
        t.send(e2e::keys::CtrlC);
        ASSERT_EQ(t.waitForExit(15s), 0) << t.text();
        EXPECT_EQ(e2e::terminalLeftBroken(stty, t.rawOutput()), "");
    }

    std::string folder;
    std::string workDir;
    e2e::Options options;
    std::unique_ptr<e2e::CarProcess> car;
};

TEST_F(ExitPathsE2E, CtrlCWhileNoUnitIsConnectedAndASecondStartReusesTheFolder) {
    // No simulator: the program starts the carried adb as its private server, which sees no
    // unit, so discovery waits.
    {
        e2e::Terminal t(watched(folder + "/stty1"));
        ASSERT_TRUE(t.waitForText("Ожидание подключение к авто по USB", 60s)) << t.text();
        ASSERT_TRUE(t.waitForText("Передний экран", 10s)) << t.text();
        expectCtrlCEndsCleanly(t, folder + "/stty1");
    }
    // Ctrl+C leaves the working folder in place, and the private server running from it.
    ASSERT_TRUE(fs::exists(workDir + "/adb"));
    ASSERT_FALSE(e2e::processesStartedFrom(workDir).empty()) << "no private server was left running";
    const std::string firstKey = e2e::readFile(workDir + "/testkey.k5");
    std::ofstream(workDir + "/owners-note.txt") << "left here by someone else";

    e2e::Terminal t(watched(folder + "/stty2"));
    ASSERT_TRUE(t.waitForText("Передний экран", 60s)) << t.text();
    for (const char* event : {"Развертывание всмомогательных утилит", "Запуск сервера"}) {
        const auto at = t.find(event);
        ASSERT_TRUE(at.has_value()) << t.text();
        EXPECT_THAT(t.row(at->y), ::testing::HasSubstr("OK")) << t.row(at->y);
    }
    // The same folder: a fresh test file, the stranger's file untouched.
    const std::string secondKey = e2e::readFile(workDir + "/testkey.k5");
    EXPECT_EQ(secondKey.size(), 1024u);
    EXPECT_NE(secondKey, firstKey);
    EXPECT_EQ(e2e::readFile(workDir + "/owners-note.txt"), "left here by someone else");
    expectCtrlCEndsCleanly(t, folder + "/stty2");
}

TEST_F(ExitPathsE2E, CtrlCDuringTheAuthorisationBanner) {
    json s = e2e::shippedScenario("needs-auth.json");
    for (auto& unit : s["units"]) unit["states"] = {"unauthorized"};  // the owner never answers
    startCar(s);
    e2e::Terminal t(watched(folder + "/stty"));
    ASSERT_TRUE(t.waitForText("Авторизуйте соединение на экране (экранах) автомобиля", 60s)) << t.text();
    expectCtrlCEndsCleanly(t, folder + "/stty");

    EXPECT_TRUE(fs::exists(workDir + "/adb"));
    for (const auto& r : car->records()) EXPECT_NE(r.value("service", ""), "host:kill");
    EXPECT_FALSE(car->exited());
}

// The number of seconds the running event shows, -1 when it is not on screen.
int secondsShown(const e2e::Terminal& t, const std::string& event) {
    const auto at = t.find(event);
    if (!at) return -1;
    std::smatch m;
    const std::string row = t.row(at->y);
    if (!std::regex_search(row, m, std::regex("([0-9]+) s"))) return -1;
    return std::stoi(m[1]);
}

TEST_F(ExitPathsE2E, CtrlCWhileACommandOfThePassNeverAnswers) {
    json s = e2e::shippedScenario("classic.json");
    s["faults"] = {{{"command", "pm list packages --user 21473"}, {"action", "hang"}}};
    startCar(s);
    e2e::Terminal t(watched(folder + "/stty"));
    const std::string event = "Получение списка установленных приложений (2/3)[P]";
    ASSERT_TRUE(t.waitForText(event, 60s)) << t.text();

    // The screen stays live: the refresher goes on counting the seconds of the waiting event.
    ASSERT_TRUE(t.waitUntil([&](const e2e::Terminal& term) { return secondsShown(term, event) >= 1; }, 5s)) << t.text();
    const int before = secondsShown(t, event);
    EXPECT_TRUE(t.waitUntil([&](const e2e::Terminal& term) { return secondsShown(term, event) >= before + 2; }, 6s))
        << t.text();
    expectCtrlCEndsCleanly(t, folder + "/stty");

    const auto commands = car->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "f: pm list packages --user 21473");
    EXPECT_EQ(car->records().back().value("fault", ""), "hang");
}

TEST_F(ExitPathsE2E, ExitBannerRemovesTheWorkingFolderWithForeignFiles) {
    // Someone else's files in the working folder, and a link out of it that must not be
    // followed.
    fs::create_directories(workDir + "/photos/2024");
    std::ofstream(workDir + "/photos/2024/trip.jpg") << "jpeg";
    std::ofstream(workDir + "/readme.txt") << "notes";
    fs::create_directory(folder + "/outside");
    std::ofstream(folder + "/outside/keep.txt") << "keep me";
    fs::create_directory_symlink(folder + "/outside", workDir + "/link-out");

    json s = e2e::shippedScenario("classic.json");
    for (auto& unit : s["units"]) unit["properties"]["persist.sys.vehicle.vin"] = "XTA210990Y2765432";
    startCar(s);
    e2e::Terminal t(watched(folder + "/stty"));
    ASSERT_TRUE(t.waitForText("Нажмите ENTER для выхода", 60s)) << t.text();
    EXPECT_TRUE(t.find("ERROR: 9004").has_value()) << t.text();
    EXPECT_FALSE(fs::exists(workDir));
    EXPECT_EQ(e2e::readFile(folder + "/outside/keep.txt"), "keep me");

    t.send(e2e::keys::Enter);
    ASSERT_EQ(t.waitForExit(15s), 0);
    EXPECT_EQ(e2e::terminalLeftBroken(folder + "/stty", t.rawOutput()), "");
    EXPECT_FALSE(fs::exists(workDir));
}

}  // namespace
