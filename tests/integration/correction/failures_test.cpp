// How the pass stops: result, detailed code, the last event and the last thing asked of the car.
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "correction/correction_pass.h"
#include "correction/support_reinstall.h"
#include "sequence/globals.h"
#include "sequence/outcome_report.h"
#include "sim_car.h"
#include "ui/banners.h"

namespace corrtest {
namespace {

using ::testing::ElementsAreArray;
using nlohmann::json;

// Reads a dumpsys text saved in the source tree; a missing file gives an empty text.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VLM_SOURCE_DIR) + "/tests/fixtures/dumpsys/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The driver's screen packages. In this file kRear names a package list, so the rear unit's serial
// is written as corrtest::kRear.
const std::vector<std::string> kDriver = {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.weather"};
const std::vector<std::string> kRear = {"com.velmora.bazaro", "com.velmora.liauto.drivenix"};

// A classic car with both units; `edit` changes the scenario.
json classicCar(const std::function<void(json&)>& edit) {
    // A classic car: the front unit has driver user 0 and passenger user 21473, and the rear unit
    // has user 0.
    json s = scenario({unit(kFront, {{0, kDriver}, {21473, {"com.velmora.bazaro"}}}), unit(corrtest::kRear, {{0, kRear}})});
    // The edit runs after the base scenario is built, so each case overrides only the fields it
    // touches.
    edit(s);
    return s;
}

void setStoreDump(json& s, const std::string& text) {
    // Replaces all of the front unit's package_info with a single dumpsys text for the store app.
    s["units"][0]["package_info"] = {{"com.velmora.bazaro", {{"dumpsys", text}}}};
}

// Each case pairs one change to the scenario with the pass result, the detailed code, the last
// finished event and the car's final commands.
struct FailureCase {
    const char* name;
    std::function<void(json&)> edit;
    int result;
    std::int64_t code;
    std::string lastEvent;
    std::vector<std::string> lastCommands;
    bool fileLeft = false;  // the temporary package stays on the rear unit
};

class PassFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PassFailureTest, StopsWithItsResultAndCode) {
    const FailureCase& c = GetParam();
    SimCar car(classicCar(c.edit));
    vlm::f_sid = kFront;
    vlm::r_sid = corrtest::kRear;

    // The result and gError are separate checks: result is what processWithInstallation returns,
    // and code is the detailed value left in gError.
    EXPECT_EQ(vlm::processWithInstallation(), c.result);
    EXPECT_EQ(vlm::gError, c.code);
    const auto finished = events();
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back(), c.lastEvent);
    const auto commands = car.commands();
    // Guards the subtraction below, so that a short command log fails cleanly instead of reading
    // out of range.
    ASSERT_GE(commands.size(), c.lastCommands.size());
    // Only the tail of the command log is compared: the last N commands, where N is the size of
    // the case's list.
    EXPECT_THAT(std::vector<std::string>(commands.end() - static_cast<long>(c.lastCommands.size()), commands.end()),
                ElementsAreArray(c.lastCommands));
    // Checks whether the temporary file pushed to the rear unit is still there after the pass
    // stops.
    EXPECT_EQ(car.sim().pushedFile(corrtest::kRear, vlm::remotePath).has_value(), c.fileLeft);
}

// The expected install line carries the "r: " prefix because only the rear unit is reinstalled on
// a classic car.
const std::string kInstall = std::string("r: pm install --user 0 -d -r ") + vlm::remotePath;

INSTANTIATE_TEST_SUITE_P(
    Faults, PassFailureTest,
    ::testing::Values(
        FailureCase{"SupportAppMissingOnRear",
                    [](json& s) { s["units"][1]["users"][0]["packages"] = {"com.velmora.bazaro"}; },
                    5, 10101, "Экран    задний: Drivenix - НЕ УСТАНОВЛЕН = WARN",
                    {"f: pm list packages --user 21473", "r: pm list packages --user 0"}},
        FailureCase{"SupportAppSignedDifferently",
                    [](json& s) {
                        // Gives Drivenix a signature other than the master one, so the pass stops
                        // at its query with result 8 and code 10009, after the store app's grants.
                        s["units"][0]["package_info"] = {{"com.velmora.liauto.drivenix", {{"signature", "0badc0de"}}}};
                    },
                    8, 10009, "Опрос приложения (1/3)[com.velmora.liauto.drivenix] - сбой кросc-проверки = СБОЙ",
                    {"f: pm grant com.velmora.bazaro android.permission.READ_SMS",
                     "f: dumpsys package com.velmora.liauto.drivenix"}},
        FailureCase{"StoreAppWithoutSignatureLine",
                    [](json& s) { setStoreDump(s, fixture("unknown_package.txt")); }, 7, 10006,
                    "Опрос приложения (-1/3)[com.velmora.bazaro] - сигнатура не найдена = СБОЙ",
                    {"r: pm list packages --user 0", "f: dumpsys package com.velmora.bazaro"}},
        FailureCase{"StoreAppSignatureLineTooLong",
                    [](json& s) { setStoreDump(s, fixture("rotated_key.txt")); }, 7, 10007,
                    "Опрос приложения (-1/3)[com.velmora.bazaro] - сигнатура не найдена(p2) = СБОЙ",
                    {"r: pm list packages --user 0", "f: dumpsys package com.velmora.bazaro"}},
        FailureCase{"StoreAppWithTwoSignatures",
                    [](json& s) { setStoreDump(s, fixture("two_signatures.txt")); }, 7, 10008,
                    "Опрос приложения (-1/3)[com.velmora.bazaro] - сигнатура не найдена(p3) = СБОЙ",
                    {"r: pm list packages --user 0", "f: dumpsys package com.velmora.bazaro"}},
        FailureCase{"DumpsysCannotRun",
                    [](json& s) {
                        // Failing this exact command stops the pass right after the Drivenix
                        // dumpsys, with result 2 and code 10005.
                        s["faults"] = {{{"command", "dumpsys package com.velmora.liauto.drivenix"}, {"action", "fail"}}};
                    },
                    2, 10005, "Опрос приложения (1/3)[com.velmora.liauto.drivenix] = СБОЙ",
                    {"f: pm grant com.velmora.bazaro android.permission.READ_SMS",
                     "f: dumpsys package com.velmora.liauto.drivenix"}},
        FailureCase{"GrantCommandFails",
                    [](json& s) {
                        // Only the READ_SMS grant fails. The expected tail shows that CAMERA was
                        // granted just before it.
                        s["faults"] = {{{"command", "pm grant com.velmora.bazaro android.permission.READ_SMS"},
                                        {"action", "fail"}}};
                    },
                    2, 10020, "Выдача прав для пакета: com.velmora.bazaro = СБОЙ",
                    {"f: pm grant com.velmora.bazaro android.permission.CAMERA",
                     "f: pm grant com.velmora.bazaro android.permission.READ_SMS"}},
        FailureCase{"InstallerRefusesThePackage",
                    [](json& s) {
                        // The installer answers with a failure text, giving result 3 and code
                        // 12006. The tail shows that rm -f still ran after the refused install, so
                        // no file is left.
                        s["faults"] = {{{"command", "pm install"}, {"action", "reply"},
                                        {"output", "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n"}}};
                    },
                    3, 12006, "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = СБОЙ",
                    {std::string("r: push ") + vlm::remotePath + " 384", kInstall,
                     std::string("r: rm -f ") + vlm::remotePath}},
        FailureCase{"TemporaryFileCannotBeRemoved",
                    [](json& s) { s["faults"] = {{{"command", "rm -f"}, {"action", "fail"}}}; }, 2, 12007,
                    "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = СБОЙ",
                    {kInstall, std::string("r: rm -f ") + vlm::remotePath}, true},
        FailureCase{"LauncherCopyCannotBeRemoved",
                    [](json& s) {
                        // Adds a launcher copy on the passenger screen so that its removal runs,
                        // and makes pm uninstall fail, which gives code 17003.
                        s["units"][0]["users"][1]["packages"] = {"com.velmora.bazaro", "com.velmora.vlmlauncher"};
                        s["faults"] = {{{"command", "pm uninstall"}, {"action", "fail"}}};
                    },
                    2, 17003, "Удаление неверно установленных копий VLMLauncher = СБОЙ",
                    {"f: pm grant com.velmora.weather android.permission.ACCESS_COARSE_LOCATION",
                     "f: pm uninstall --user 21473 com.velmora.vlmlauncher"}}),
    [](const auto& param) { return std::string(param.param.name); });

// With the rear unit offline, the third listing never ends: no event finishes, and the listing
// stays as the ongoing event.
TEST(PassFailureTest, UnitOfflineStopsTheInventoryWithItsEventRunning) {
    SimCar car(classicCar([](json& s) { s["units"][1]["states"] = {"offline"}; }));
    vlm::f_sid = kFront;
    vlm::r_sid = corrtest::kRear;
    EXPECT_EQ(vlm::processWithInstallation(), 1);
    EXPECT_EQ(vlm::gError, 6002);
    EXPECT_TRUE(events().empty());
    // OngoingEvent is shared status, so it is read under statusMutex.
    std::lock_guard lock(vlm::statusMutex());
    EXPECT_EQ(vlm::OngoingEvent.infoName, "Получение списка установленных приложений (3/3)[R]");
}

TEST(PassFailureTest, UnreadableSignatureOfAnotherPackageIsOnlyAWarning) {
    SimCar car(classicCar([](json& s) {
        // Two signatures on a package that is not a core app only produce a warning, and that
        // package is then never force-stopped.
        s["units"][0]["package_info"] = {{"com.velmora.weather", {{"dumpsys", fixture("two_signatures.txt")}}}};
        // Padding around the installer's answer does not matter.
        s["faults"] = {{{"command", "pm install"}, {"action", "reply"}, {"output", "\r\n Success \r\n"}}};
    }));
    vlm::f_sid = kFront;
    vlm::r_sid = corrtest::kRear;
    EXPECT_EQ(vlm::processWithInstallation(), 0);
    // In the event text, 2/3 is the weather app's place among the three driver packages.
    EXPECT_THAT(events(), ::testing::Contains("Опрос приложения (2/3)[com.velmora.weather] - сигнатура не найдена(p3) = WARN"));
    EXPECT_THAT(car.commands(), ::testing::Not(::testing::Contains(::testing::HasSubstr("force-stop com.velmora.weather"))));
    EXPECT_THAT(rows(), ::testing::Contains("Drivenix[R] = Upd"));
}

// The fatal result 5 of a missing support app on the rear must reach the exit banner with its
// code.
TEST(OutcomeReportTest, FatalResultOfThePassShowsItsTextAndCode) {
    SimCar car(classicCar([](json& s) { s["units"][1]["users"][0]["packages"] = {"com.velmora.bazaro"}; }));
    vlm::f_sid = kFront;
    vlm::r_sid = corrtest::kRear;
    std::vector<std::pair<std::string, int>> banners;
    // Only Exit banners are recorded, so other banners shown during the pass do not change the
    // count.
    vlm::setBannerObserver([&](vlm::BannerKind kind, const std::string& text, int level) {
        if (kind == vlm::BannerKind::Exit) banners.emplace_back(text, level);
    });
    EXPECT_EQ(vlm::RunCorrectionAndReport(), 5);
    // The observer is reset so that later banners are not written into this test's local vector
    // after it ends.
    vlm::setBannerObserver({});
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].first,
              "Фатальная ошиибка. Магазин и/или Drivenix не установлены.\nERROR: 10101\n\nНажмите ENTER для выхода");
    EXPECT_EQ(banners[0].second, vlm::InfoError);
}

TEST(OutcomeReportTest, CompletedPassShowsTheFinalBannerWithTheVin) {
    SimCar car(classicCar([](json&) {}));
    vlm::f_sid = kFront;
    vlm::r_sid = corrtest::kRear;
    // The VIN set here must appear in the final banner.
    vlm::VIN = "LW433B124N1023871";
    std::vector<std::pair<std::string, int>> banners;
    vlm::setBannerObserver([&](vlm::BannerKind kind, const std::string& text, int level) {
        if (kind == vlm::BannerKind::Exit) banners.emplace_back(text, level);
    });
    EXPECT_EQ(vlm::RunCorrectionAndReport(), 0);
    vlm::setBannerObserver({});
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].first,
              "Коррекция успешно завершена на обоих рядах! Спасибо, что выбрали Velmora. Приятного использования.\n"
              "\n VIN:LW433B124N1023871\n\n\nНажмите ENTER для выхода");
    EXPECT_EQ(banners[0].second, vlm::InfoNormal);
}

}  // namespace
}  // namespace corrtest
