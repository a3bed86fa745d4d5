/*
 * Checks CheckVLMPresence over the driver, passenger and rear screens. For each screen it records
 * one info event saying which packages are present, and it returns 0 or 5. When it does not fail,
 * it sets the launcher flag and adds exactly one launcher row to InfoData. The table shows which
 * missing package is fatal on which car generation. A fatal result still reports every screen but
 * adds no launcher row.
 */
#include "correction/presence.h"

#include <gtest/gtest.h>

#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

using Ids = std::vector<std::string>;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Package lists a screen might report. kBoth and kNeither also hold an unrelated system package,
// which must not count.
const Ids kBoth = {"com.android.settings", "com.velmora.bazaro", "com.velmora.liauto.drivenix"};
const Ids kStoreOnly = {"com.velmora.bazaro"};
const Ids kSupportOnly = {"com.velmora.liauto.drivenix"};
const Ids kNeither = {"com.android.settings"};
const Ids kBothAndLauncher = {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher"};
const Ids kStoreAndLauncher = {"com.velmora.vlmlauncher", "com.velmora.bazaro"};

// lists holds one list per screen, in the order driver (F), passenger (P), rear (R).
struct PresenceCase {
    const char* name;
    bool restyle;
    PackageLists lists;  // F, P, R
    Rows events;
    int result;
    bool launcher;
};

class PresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceTest, RowsResultAndLauncherFlag) {
    const PresenceCase& c = GetParam();
    resetGlobalsForTest();
    resetStatusForTest();
    isRestyle = c.restyle;
    // On a classic car the rear screen is a separate unit with user 0. On a restyled car it is
    // user 6174 on the front unit.
    const std::vector<ECUandUserAddr> addrs = {
        {"HU01f", 0, "F"}, {"HU01f", 21473, "P"}, {c.restyle ? "HU01f" : "HU02r", c.restyle ? 6174 : 0, "R"}};

    EXPECT_EQ(CheckVLMPresence(addrs, c.lists), c.result);
    Rows events;
    for (const auto& e : InfoEvents) {
        events.emplace_back(e.infoName, e.infoResult);
        // A "WARN" result must come with the warning level, and any other result with the normal
        // level.
        EXPECT_EQ(e.infoLevel, e.infoResult == "WARN" ? InfoWaring : InfoNormal) << e.infoName;
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(isVLMlaucherInstalled, c.launcher);
    // Result 5 must also set gError to 10101.
    if (c.result == 5) {
        EXPECT_EQ(gError, 10101);
        EXPECT_TRUE(InfoData.empty());  // no launcher row after a fatal check
    } else {
        ASSERT_EQ(InfoData.size(), 1u);
        EXPECT_EQ(InfoData[0].infoName, "VLM Launcher");
        EXPECT_EQ(InfoData[0].infoResult, c.launcher ? "YES" : "NO");
        EXPECT_EQ(InfoData[0].infoLevel, c.launcher ? InfoNormal : InfoWaring);
    }
}

// Passenger screens are only checked for the store: kStoreOnly passes, and kSupportOnly only
// warns. A missing support package on the classic rear gives 5, and so does a missing store on the
// restyled driver screen. In the fifth case the launcher sits in the restyled rear list, yet the
// flag stays false.
INSTANTIATE_TEST_SUITE_P(
    Cars, PresenceTest,
    ::testing::Values(
        PresenceCase{"ClassicAllPresent", false, {kBothAndLauncher, kStoreOnly, kBoth},
                     {{"Экран  водителя: Магазин и Drivenix - установлены", "OK"},
                      {"Экран пассажира: Магазин  установлен", "OK"},
                      {"Экран    задний: Магазин и Drivenix - установлены", "OK"}},
                     0, true},
        PresenceCase{"ClassicSupportMissingOnRear", false, {kBoth, kBoth, kStoreOnly},
                     {{"Экран  водителя: Магазин и Drivenix - установлены", "OK"},
                      {"Экран пассажира: Магазин и Drivenix - установлены", "OK"},
                      {"Экран    задний: Drivenix - НЕ УСТАНОВЛЕН", "WARN"}},
                     5, false},
        PresenceCase{"ClassicBothMissingOnDriverRestWritten", false, {kNeither, kNeither, kBoth},
                     {{"Экран  водителя: Магазин и Drivenix - НЕ УСТАНОВЛЕНЫ", "WARN"},
                      {"Экран пассажира: Магазин - НЕ УСТАНОВЛЕН", "WARN"},
                      {"Экран    задний: Магазин и Drivenix - установлены", "OK"}},
                     5, false},
        PresenceCase{"ClassicLauncherOnRearSetsTheFlag", false, {kBoth, kBoth, kBothAndLauncher},
                     {{"Экран  водителя: Магазин и Drivenix - установлены", "OK"},
                      {"Экран пассажира: Магазин и Drivenix - установлены", "OK"},
                      {"Экран    задний: Магазин и Drivenix - установлены", "OK"}},
                     0, true},
        PresenceCase{"RestyledStoreMissingForPassengerIsAWarning", true, {kBoth, kSupportOnly, kStoreAndLauncher},
                     {{"Экран  водителя: Магазин и Drivenix - установлены", "OK"},
                      {"Экран пассажира: Магазин - НЕ УСТАНОВЛЕН", "WARN"},
                      {"Экран    задний: Магазин  установлен", "OK"}},
                     0, false},
        PresenceCase{"RestyledStoreMissingForDriverIsFatal", true, {kSupportOnly, kBoth, kBoth},
                     {{"Экран  водителя: Магазин - НЕ УСТАНОВЛЕН", "WARN"},
                      {"Экран пассажира: Магазин и Drivenix - установлены", "OK"},
                      {"Экран    задний: Магазин и Drivenix - установлены", "OK"}},
                     5, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vlm
