// Launcher clean-up on each kind of car: which copies go and where the stock launchers are
// disabled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "correction/correction_pass.h"
#include "sequence/globals.h"
#include "sim_car.h"

namespace corrtest {
namespace {

using ::testing::ElementsAreArray;

// Every screen gets both core apps so that the pass reaches the launcher clean-up.
const std::vector<std::string> kApps = {"com.velmora.bazaro", "com.velmora.liauto.drivenix"};

std::vector<std::string> withLauncher(bool on) {
    auto ids = kApps;
    if (on) ids.push_back("com.velmora.vlmlauncher");
    return ids;
}

// The three flags say which screens carry a launcher copy: the driver's, the passenger's and the
// rear one.
struct LauncherCase {
    const char* name;
    bool restyle;
    bool onDriver, onPassenger, onRear;
    std::vector<std::string> commands;  // uninstall and disable-user commands, in order
    std::vector<std::string> events;    // the clean-up's events
    const char* launcherRow;
};

class LauncherCleanupTest : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(LauncherCleanupTest, RemovesMisplacedCopiesAndDisablesStockLaunchers) {
    const LauncherCase& c = GetParam();
    nlohmann::json units;
    if (c.restyle) {
        // A restyled car has a single front unit whose user 6174 is the rear screen.
        units = {unit(kFront, {{0, withLauncher(c.onDriver)}, {21473, withLauncher(c.onPassenger)},
                               {6174, withLauncher(c.onRear)}})};
    } else {
        units = {unit(kFront, {{0, withLauncher(c.onDriver)}, {21473, withLauncher(c.onPassenger)}}),
                 unit(kRear, {{0, withLauncher(c.onRear)}})};
        vlm::r_sid = kRear;
    }
    SimCar car(scenario(units));
    vlm::f_sid = kFront;
    if (!c.restyle) vlm::r_sid = kRear;
    vlm::isRestyle = c.restyle;

    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;

    // Only the clean-up commands are kept from the log, in the order they were issued.
    std::vector<std::string> cleanup;
    for (const auto& cmd : car.commands())
        if (cmd.find("pm uninstall") != std::string::npos || cmd.find("pm disable-user") != std::string::npos)
            cleanup.push_back(cmd);
    EXPECT_THAT(cleanup, ElementsAreArray(c.commands));

    std::vector<std::string> cleanupEvents;
    // Clean-up events are picked out by the launcher's name or by the word in the disable event.
    for (const auto& e : events())
        if (e.find("VLMLauncher") != std::string::npos || e.find("лаунчера") != std::string::npos)
            cleanupEvents.push_back(e);
    EXPECT_THAT(cleanupEvents, ElementsAreArray(c.events));
    EXPECT_THAT(rows(), ::testing::Contains(c.launcherRow));
}

// The removal event appears once per screen from which a copy was removed.
const char* kRemoved = "Удаление неверно установленных копий VLMLauncher = OK";
const char* kDisabled = "Отключение китайского лаунчера = OK";

// The expected cases show the rules. A passenger copy and a restyled rear copy are always removed.
// A copy on the driver screen or a classic rear screen is kept, and the stock launcher of that
// unit is disabled. The launcher row says YES only when such a kept copy exists.
INSTANTIATE_TEST_SUITE_P(
    Cars, LauncherCleanupTest,
    ::testing::Values(
        LauncherCase{"ClassicDriverAndPassenger", false, true, true, false,
                     {"f: pm uninstall --user 21473 com.velmora.vlmlauncher",
                      "f: pm disable-user --user 0 com.lixiang.psglauncher"},
                     {kRemoved, kDisabled}, "VLM Launcher = YES"},
        LauncherCase{"ClassicRearOnly", false, false, false, true,
                     {"r: pm disable-user --user 0 com.lixiang.psglauncher"}, {kDisabled}, "VLM Launcher = YES"},
        LauncherCase{"ClassicAllScreens", false, true, true, true,
                     {"f: pm uninstall --user 21473 com.velmora.vlmlauncher",
                      "f: pm disable-user --user 0 com.lixiang.psglauncher",
                      "r: pm disable-user --user 0 com.lixiang.psglauncher"},
                     {kRemoved, kDisabled}, "VLM Launcher = YES"},
        LauncherCase{"PassengerOnly", false, false, true, false,
                     {"f: pm uninstall --user 21473 com.velmora.vlmlauncher"}, {kRemoved}, "VLM Launcher = NO"},
        LauncherCase{"RestyledAllScreens", true, true, true, true,
                     {"f: pm uninstall --user 21473 com.velmora.vlmlauncher",
                      "f: pm uninstall --user 6174 com.velmora.vlmlauncher",
                      "f: pm disable-user --user 0 com.lixiang.psglauncher",
                      "f: pm disable-user --user 0 com.lixiang.newlauncher"},
                     {kRemoved, kRemoved, kDisabled}, "VLM Launcher = YES"},
        LauncherCase{"RestyledRearOnly", true, false, false, true,
                     {"f: pm uninstall --user 6174 com.velmora.vlmlauncher"}, {kRemoved}, "VLM Launcher = NO"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace corrtest
