// The vehicle connection stretch of the main sequence in process: the carried tools, the
// simulated car on a free private port, another installation's server on a free default
// port, and the virtual clock. Covers the events it frames and its fatal banners.
#include <gtest/gtest.h>

#include <filesystem>

#include "link_harness.h"
#include "sequence/globals.h"
#include "sequence/vehicle_connection.h"
#include "ui/banners.h"

using namespace linktest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Serials of the two units, called the front (kF) and the rear (kR) in the case names.
const char* kF = "LIAUTO8155F0012f";
const char* kR = "LIAUTO8155R0034r";

// A unit that has the VIN and product properties the sequence reads, plus two users with ids 0 and
// 21473.
json carUnit(const std::string& serial, const std::string& vin, const std::string& product) {
    return unit(serial, {{"properties", {{"persist.sys.vehicle.vin", vin}, {"ro.build.product", product}}},
                         {"users", json::array({{{"id", 0}}, {{"id", 21473}}})}});
}

// Listed by the three polls of a lone unit, online in the one pass of the wait, then gone.
const json kOnlineUntilFinalCheck = {"device", "device", "device", "device", "absent"};

// One parameter set. goesOn is the value RunVehicleConnection must return; failedEvent, banner and
// askedSerial are null where a case does not use them.
struct SequenceCase {
    const char* name;
    json units;
    bool goesOn;
    const char* failedEvent;  // the event closed with "СБОЙ"
    const char* banner;       // the whole exit banner text
    const char* askedSerial;  // the unit asked for the VIN
};

class VehicleConnectionTest : public ::testing::TestWithParam<SequenceCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vlm-link-seq-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Each case gets its own temp root, and the observer keeps only Exit banners, each with
        // its text and level.
        vlm::setBannerObserver([this](vlm::BannerKind kind, const std::string& text, int level) {
            if (kind == vlm::BannerKind::Exit) exits_.push_back({text, level});
        });
    }
    void TearDown() override {
        // The observer captures this fixture, so it is cleared before anything else is torn down.
        vlm::setBannerObserver({});
        vlm::resetGlobalsForTest();
        fs::remove_all(root_);
    }
    fs::path root_;
    std::vector<std::pair<std::string, int>> exits_;
};

TEST_P(VehicleConnectionTest, RunsTheStagesInOrder) {
    const auto& c = GetParam();
    SimCar car(scenario(c.units));
    sim::Simulator other(scenario(json::array()));
    // start(0) lets the simulator pick the port, and the port it returns then serves as the
    // default port.
    const int defaultPort = other.start(0);
    VirtualClock clock;
    // No client is carried over from an earlier case.
    vlm::adbClient.reset();
    vlm::HostOS = "Linux x64";
    vlm::tmpDirPath = root_.string() + "/work/";
    fs::create_directory(root_ / "work");

    EXPECT_EQ(vlm::RunVehicleConnection(car.port(), defaultPort), c.goesOn);

    EXPECT_TRUE(other.waitStopped(std::chrono::seconds(5)));  // the default port's server was stopped
    std::vector<std::string> expected = {"Развертывание всмомогательных утилит", "Запуск сервера",
                                         "Ожидание подключение к авто по USB",
                                         "Ожидание авторизации соединений на авто"};
    auto closed = events();
    ASSERT_GE(closed.size(), 4u);
    // An event must be OK when the sequence goes on or when a later event was closed after it; in
    // UnitGoneAtTheFinalCheck four events are closed, so the fourth, which failed, is not checked
    // here.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(closed[i].infoName, expected[i]);
        if (c.goesOn || closed.size() > i + 1) {
            EXPECT_EQ(closed[i].infoResult, "OK");
        }
    }
    // The ADB version row is expected, with 41, whatever the outcome.
    auto version = row("Версия ADB");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->infoResult, "41");

    if (c.goesOn) {
        // Success: no exit banner, exactly one event closed after the four stages, and the
        // extracted adb still in the work folder.
        EXPECT_TRUE(exits_.empty());
        EXPECT_EQ(closed.size(), 5u);
        EXPECT_TRUE(fs::exists(vlm::tmpDirPath + "adb"));
    } else {
        // Failure: the last closed event is the case's failing stage at error level, and exactly
        // one exit banner shows the case's full text.
        EXPECT_EQ(closed.back().infoName, c.failedEvent);
        EXPECT_EQ(closed.back().infoResult, "СБОЙ");
        EXPECT_EQ(closed.back().infoLevel, vlm::InfoError);
        ASSERT_EQ(exits_.size(), 1u);
        EXPECT_EQ(exits_[0].first, c.banner);
        EXPECT_EQ(exits_[0].second, vlm::InfoError);
        // The banner stopped our server and removed the working folder.
        EXPECT_TRUE(car.sim().waitStopped(std::chrono::seconds(5)));
        EXPECT_FALSE(fs::exists(root_ / "work"));
    }
    // When a serial is named, exactly one VIN query must reach the simulator, and it must be
    // addressed to that serial.
    if (c.askedSerial) {
        int asked = 0;
        for (const auto& r : car.sim().records()) {
            if (r.value("command", "") == "getprop persist.sys.vehicle.vin") {
                ++asked;
                EXPECT_EQ(r.value("serial", ""), c.askedSerial);
            }
        }
        EXPECT_EQ(asked, 1);
    }
}

// The lambda at the end names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleConnectionTest,
    ::testing::Values(
        SequenceCase{"BothUnitsAskTheFront",
                     json::array({carUnit(kF, "LW433B124N1023871", "HU_SS2"),
                                  carUnit(kR, "HLX000", "HU_SS2")}),
                     true, nullptr, nullptr, kF},
        SequenceCase{"RearOnlyAsksTheRear", json::array({carUnit(kR, "LW433B124N1023871", "HU_SS2")}), true,
                     nullptr, nullptr, kR},
        SequenceCase{"UnitGoneAtTheFinalCheck",
                     json::array({unit(kF, {{"states", kOnlineUntilFinalCheck}})}), false,
                     "Ожидание авторизации соединений на авто",
                     "Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.\nERROR: 5004"
                     "\n\nНажмите ENTER для выхода",
                     nullptr},
        SequenceCase{"RefusedVin", json::array({carUnit(kF, "XTA210990Y2765432", "HU_SS2")}), false,
                     "  получение VIN",
                     "Фатальная ошиибка. Получен некорректный VIN-номер. Попробуйте еще раз.\nERROR: 9004"
                     "\n\nНажмите ENTER для выхода",
                     kF},
        SequenceCase{"UnknownHeadUnit", json::array({carUnit(kF, "LW433B124N1023871", "HU_S")}), false,
                     "Получение типа ECU",
                     "Фатальная ошиибка. Неизвестный тип блока телематики. Попробуйте еще раз.\nERROR: 9041"
                     "\n\nНажмите ENTER для выхода",
                     kF}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
