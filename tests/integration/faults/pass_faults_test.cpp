// The correction pass when the car or its adb server fails in the middle: the server dies,
// a unit drops off between the inventory and its grants, a transfer is cut off, the installer
// answers garbage. Each ends with its result, the code in the banner, the events as the pass
// left them, and what the car was asked.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "correction/support_reinstall.h"
#include "cutting_relay.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "sequence/outcome_report.h"
#include "sim_car.h"
#include "ui/banners.h"
#include "ui/status.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using nlohmann::json;
using corrtest::kFront;
using corrtest::kRear;

// Driver: the store app, the support app and one more of the maker's apps; passenger: the
// store app; rear: the store and the support app. The waits of the pass, in order: the 3 s
// pause of each grant (front store app, front support app, rear store app, rear support app),
// 4 s before the rear install, 3 s for the front's third app in stage 2.
json classicCar() {
    return corrtest::scenario(
        {corrtest::unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.weather"}},
                                 {21473, {"com.velmora.bazaro"}}}),
         corrtest::unit(kRear, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}}})});
}

const std::string kPush = std::string("r: push ") + vlm::remotePath + " 384";
const std::string kInstall = std::string("r: pm install --user 0 -d -r ") + vlm::remotePath;
const std::string kRemove = std::string("r: rm -f ") + vlm::remotePath;
const std::string kRemoteCommandFailed = "Фатальная ошиибка. Сбой выполения удаленной команды. Попробуйте еще раз.";

// What a wait of the pass does besides counting: the car gets the time to store a transfer,
// and the test may act at the nth wait (from 1).
struct Clock {
    sim::Simulator* car = nullptr;
    int failAt = 0;
    std::function<void()> atWait;
    int count = 0;

    void operator()(std::chrono::milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (car->serving() && std::chrono::steady_clock::now() < deadline) {
            int opened = 0, finished = 0;
            for (const auto& r : car->records()) {
                opened += r.value("service", "") == "sync";
                finished += r.value("service", "") == "sync:SEND";
            }
            if (finished >= opened) break;
            std::this_thread::sleep_for(2ms);
        }
        if (++count == failAt && atWait) atWait();
    }
};

struct FaultCase {
    const char* name;
    std::function<void(json&)> edit;  // scenario faults
    int stopServerAtWait;             // 0: the server stays up
    std::size_t cutTransferAfter;     // 0: no relay between the client and the car
    int result;
    std::int64_t code;
    std::string banner;
    std::string lastFinished;         // the last event finished
    std::string stillRunning;         // the event left in progress, empty when none
    std::vector<std::string> lastCommands;
    bool fileLeft;                    // the temporary package stays on the rear unit
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PassFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PassFaultTest, EndsWithItsResultCodeAndEvents) {
    const FaultCase& c = GetParam();
    json s = classicCar();
    c.edit(s);
    corrtest::SimCar car(s);
    vlm::f_sid = kFront;
    vlm::r_sid = kRear;
    vlm::VIN = "LW433B124N1023871";

    auto clock = std::make_shared<Clock>();
    clock->car = &car.sim();
    clock->failAt = c.stopServerAtWait;
    clock->atWait = [&car] { car.sim().stop(); };
    vlm::setSleepFunction([clock](std::chrono::milliseconds d) { (*clock)(d); });
    std::unique_ptr<faulttest::CuttingRelay> relay;
    if (c.cutTransferAfter > 0) {
        relay = std::make_unique<faulttest::CuttingRelay>(vlm::adbClient->port(), c.cutTransferAfter);
        vlm::adbClient = std::move(adb::Client::create("/bin/false", relay->port())).value();
    }
    std::vector<std::string> banners;
    vlm::setBannerObserver([&](vlm::BannerKind kind, const std::string& text, int) {
        if (kind == vlm::BannerKind::Exit) banners.push_back(text);
    });

    EXPECT_EQ(vlm::RunCorrectionAndReport(), c.result);
    vlm::setBannerObserver({});

    EXPECT_EQ(vlm::gError, c.code);
    EXPECT_THAT(banners, ElementsAreArray({c.banner + "\nERROR: " + std::to_string(c.code) + "\n\nНажмите ENTER для выхода"}));
    const auto finished = corrtest::events();
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back(), c.lastFinished);
    {
        std::lock_guard lock(vlm::statusMutex());
        EXPECT_EQ(vlm::OngoingEvent.infoName, c.stillRunning);
    }
    const auto commands = car.commands();
    ASSERT_GE(commands.size(), c.lastCommands.size());
    EXPECT_THAT(std::vector<std::string>(commands.end() - static_cast<long>(c.lastCommands.size()), commands.end()),
                ElementsAreArray(c.lastCommands));
    EXPECT_EQ(car.sim().pushedFile(kRear, vlm::remotePath).has_value(), c.fileLeft);
    if (relay) {
        // The car saw the transfer begin and break off.
        EXPECT_GT(relay->cutAt(), 0u);
        bool brokenPush = false;
        for (const auto& r : car.sim().records()) {
            if (r.value("service", "") == "sync:SEND")
                brokenPush = !r["push"]["complete"].get<bool>() && r["push"]["path"] == vlm::remotePath;
        }
        EXPECT_TRUE(brokenPush);
    }
}

// The front unit's support app was the last one finished: its grant ends by closing the event
// of the reinstallation step ("Norm" on the driver's screen).
const std::string kRearLeft = "Активация: Drivenix  (com.velmora.liauto.drivenix) на переднем = OK";

json rearStateFault(const std::string& action, const std::string& text) {
    const std::string service = std::string("host-serial:") + kRear + ":get-state";
    // The first query (the inventory's) is answered as usual, later ones fail.
    return {{{"service", service}, {"action", "slow"}, {"delay_ms", 0}, {"times", 1}},
            {{"service", service}, {"action", action}, {action == "fail" ? "message" : "output", text}}};
}

INSTANTIATE_TEST_SUITE_P(
    MidPass, PassFaultTest,
    ::testing::Values(
        FaultCase{"ServerDiesDuringAGrantPause", [](json&) {}, 1, 0, 2, 10020, kRemoteCommandFailed,
                  "Выдача прав для пакета: com.velmora.bazaro = СБОЙ", "",
                  {"f: dumpsys package com.velmora.bazaro", "f: am force-stop com.velmora.bazaro"}, false},
        FaultCase{"ServerDiesBeforeTheInstall", [](json&) {}, 5, 0, 2, 12005, kRemoteCommandFailed,
                  "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = СБОЙ", "",
                  {"r: am force-stop com.velmora.liauto.drivenix", "r: pm grant com.velmora.liauto.drivenix "
                                                                   "android.permission.ACCESS_FINE_LOCATION",
                   kPush},
                  true},
        FaultCase{"RearUnitGoneBeforeItsGrants",
                  [](json& s) { s["faults"] = rearStateFault("fail", std::string("device '") + kRear + "' not found"); },
                  0, 0, 1, 10004, "Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.", kRearLeft,
                  "Работа с разрешениями пакетов",
                  {"f: pm grant com.velmora.liauto.drivenix android.permission.ACCESS_FINE_LOCATION"}, false},
        FaultCase{"RearUnitInItsBootloaderBeforeItsGrants",
                  [](json& s) { s["faults"] = rearStateFault("reply", "bootloader"); }, 0, 0, 1, 10003,
                  "Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.", kRearLeft,
                  "Работа с разрешениями пакетов",
                  {"f: pm grant com.velmora.liauto.drivenix android.permission.ACCESS_FINE_LOCATION"}, false},
        FaultCase{"TransferCutOffPartWay", [](json&) {}, 0, 16 * 1024, 2, 12004, kRemoteCommandFailed,
                  "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = СБОЙ", "",
                  {"r: pm grant com.velmora.liauto.drivenix android.permission.ACCESS_FINE_LOCATION", kPush}, false},
        FaultCase{"InstallerAnswersGarbage",
                  [](json& s) {
                      s["faults"] = {{{"command", "pm install"}, {"action", "reply"},
                                      {"output", std::string("\x1b[31m\xff\xfe\0Succ\x07\nSuccess? no\n", 26)}}};
                  },
                  0, 0, 3, 12006, "Фатальная ошиибка. Сбой обработки результата удаленной команды. Попробуйте еще раз.",
                  "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = СБОЙ", "", {kPush, kInstall, kRemove},
                  false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
