// The real program from start to a known vehicle against the simulated car on the private
// port: the events and rows of the connection, and the fatal banner of a refused VIN.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "sim/simulator.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kScenarios = std::string(VLM_SOURCE_DIR) + "/sim/scenarios";

// Ends what the program started from its working folder (the adb it ran for the default
// port), by process id.
void endProcessesStartedFrom(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(folder + "/", 0) == 0) ::kill(std::stoi(name), SIGKILL);
    }
}

nlohmann::json classicCar() {
    std::ifstream in(kScenarios + "/classic.json");
    return nlohmann::json::parse(in);
}

class VehicleE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = e2e::makeTempDir("vehicle");
        fs::create_directory(folder + "/home");
        options.program = e2e::copyProgramTo(folder);
        options.workingDirectory = folder;
        // Offline: the update endpoint is out of reach, so no update is offered.
        options.environment = {{"https_proxy", "http://127.0.0.1:1"}, {"HTTPS_PROXY", "http://127.0.0.1:1"},
                               {"no_proxy", ""}, {"NO_PROXY", ""}, {"HOME", folder + "/home"}};
    }
    void TearDown() override {
        if (car) car->stop();
        endProcessesStartedFrom(folder);
        fs::remove_all(folder);
    }

    // The simulated car on the program's private port.
    void startCar(const nlohmann::json& scenario) {
        car = std::make_unique<sim::Simulator>(scenario, kScenarios);
        ASSERT_EQ(car->start(sim::Simulator::kDefaultPort), sim::Simulator::kDefaultPort);
    }

    std::string rowOf(const e2e::Terminal& t, const std::string& text) {
        const auto at = t.find(text);
        return at ? t.row(at->y) : std::string("<no row with ") + text + ">";
    }

    std::string folder;
    e2e::Options options;
    std::unique_ptr<sim::Simulator> car;
};

TEST_F(VehicleE2E, ClassicCarReachesTheCorrectionPass) {
    startCar(classicCar());
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("8155(classic)", 60s)) << t.text();

    for (const char* event : {"Развертывание всмомогательных утилит", "Запуск сервера",
                              "Ожидание подключение к авто по USB", "Ожидание авторизации соединений на авто"}) {
        EXPECT_NE(rowOf(t, event).find("OK"), std::string::npos) << rowOf(t, event);
    }
    EXPECT_NE(rowOf(t, "Версия ADB").find("41"), std::string::npos) << rowOf(t, "Версия ADB");
    EXPECT_NE(rowOf(t, "VIN").find("LW433B124N1023871"), std::string::npos) << rowOf(t, "VIN");
    EXPECT_NE(rowOf(t, "Тип ECU").find("8155(classic)"), std::string::npos);
    // The VIN and the generation were asked of the front unit.
    bool askedFront = false;
    for (const auto& r : car->records()) {
        if (r.value("command", "") == "getprop persist.sys.vehicle.vin") {
            askedFront = r.value("serial", "") == "LIAUTO8155F0012f";
        }
    }
    EXPECT_TRUE(askedFront);
    // The tools came from the program's own image.
    EXPECT_TRUE(fs::exists(folder + "/velmora_perm_tmp/adb"));

    t.send(e2e::keys::CtrlC);
    EXPECT_EQ(t.waitForExit(10s), 0);
}

TEST_F(VehicleE2E, RefusedVinEndsInTheFatalBanner) {
    auto scenario = classicCar();
    for (auto& unit : scenario["units"]) unit["properties"]["persist.sys.vehicle.vin"] = "XTA210990Y2765432";
    startCar(scenario);
    e2e::Terminal t(options);
    ASSERT_TRUE(t.waitForText("Нажмите ENTER для выхода", 60s)) << t.text();
    EXPECT_TRUE(t.find("Получен некорректный VIN-номер").has_value()) << t.text();
    EXPECT_TRUE(t.find("ERROR: 9004").has_value()) << t.text();
    EXPECT_FALSE(t.find("Тип ECU").has_value());
    // The banner stopped the private server and removed the working folder before it
    // appeared.
    EXPECT_TRUE(car->killed());
    EXPECT_FALSE(fs::exists(folder + "/velmora_perm_tmp"));

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(10s), 0);
    EXPECT_FALSE(fs::exists(folder + "/velmora_perm_tmp"));
}

}  // namespace
