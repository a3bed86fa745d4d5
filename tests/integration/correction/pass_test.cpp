// The whole pass against a simulated car: what it asks of each unit, in order, and what
// the user sees.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "correction/correction_pass.h"
#include "correction/support_reinstall.h"
#include "sequence/globals.h"
#include "sim_car.h"

namespace corrtest {
namespace {

using ::testing::ElementsAreArray;
using std::chrono::seconds;

// The push line exactly as the simulation logs it.
const std::string kPush = std::string("push ") + vlm::remotePath + " 384";
const std::string kInstall = std::string("pm install --user 0 -d -r ") + vlm::remotePath;
const std::string kRemove = std::string("rm -f ") + vlm::remotePath;

// Granted like the store app: force-stop (unless exempt) and one grant per permission.
std::vector<std::string> granted(char who, const std::string& id, std::vector<std::string> permissions,
                                 bool stop = true) {
    // Each package's block starts with its dumpsys query, then a force-stop unless stop is false,
    // then one grant per permission in the given order.
    std::vector<std::string> out = {std::string(1, who) + ": dumpsys package " + id};
    if (stop) out.push_back(std::string(1, who) + ": am force-stop " + id);
    for (const auto& p : permissions) out.push_back(std::string(1, who) + ": pm grant " + id + " " + p);
    return out;
}

// Joins the expected blocks in order. An empty block adds nothing, which lets optional steps drop
// out.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The store app's permissions, granted on every screen where the app is handled.
const std::vector<std::string> kStorePerms = {"android.permission.CAMERA", "android.permission.READ_SMS"};
const std::vector<std::string> kSupportPerms = {"android.permission.ACCESS_FINE_LOCATION"};

class ClassicPassTest : public ::testing::TestWithParam<bool> {};

TEST_P(ClassicPassTest, CoreAppsFirstThenTheRestPassengerSkipped) {
    const bool testDrive = GetParam();
    std::vector<std::string> driver = {"com.velmora.bazaro", "com.lixiang.psglauncher", "com.velmora.liauto.drivenix",
                                       "com.velmora.weather", "com.velmora.vlmlauncher",
                                       "com.velmora.liauto.backbutton"};
    // The test-drive package on the driver screen is what makes the front unit's Drivenix get
    // reinstalled.
    if (testDrive) driver.push_back("com.lixiang.car.testdrive");
    SimCar car(scenario({unit(kFront, {{0, driver}, {21473, {"com.velmora.bazaro", "com.velmora.vlmlauncher"}}}),
                         unit(kRear, {{0, {"com.velmora.liauto.drivenix", "com.velmora.bazaro", "com.velmora.weather"}}})}));
    vlm::f_sid = kFront;
    vlm::r_sid = kRear;

    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;

    // When the test-drive package is present, the front Drivenix is reinstalled right after its
    // grant, and its row then reads Upd.
    const std::vector<std::string> frontReinstall =
        testDrive ? std::vector<std::string>{"f: " + kPush, "f: " + kInstall, "f: " + kRemove}
                  : std::vector<std::string>{};
    EXPECT_THAT(car.commands(),
                ElementsAreArray(joined({
                    {"f: pm list packages --user 0", "f: pm list packages --user 21473", "r: pm list packages --user 0"},
                    // Stage 1: the master query, then the core apps of the driver's screen, then the rear's.
                    {"f: dumpsys package com.velmora.bazaro"},
                    granted('f', "com.velmora.bazaro", kStorePerms),
                    granted('f', "com.velmora.liauto.drivenix", kSupportPerms),
                    frontReinstall,
                    granted('f', "com.velmora.vlmlauncher", {}),
                    granted('r', "com.velmora.liauto.drivenix", kSupportPerms),
                    {"r: " + kPush, "r: " + kInstall, "r: " + kRemove},
                    granted('r', "com.velmora.bazaro", kStorePerms),
                    // Stage 2: everything else; a package signed differently is only queried.
                    {"f: dumpsys package com.lixiang.psglauncher"},
                    granted('f', "com.velmora.weather", {"android.permission.ACCESS_COARSE_LOCATION"}),
                    granted('f', "com.velmora.liauto.backbutton", {"android.permission.SYSTEM_ALERT_WINDOW"}, false),
                    testDrive ? std::vector<std::string>{"f: dumpsys package com.lixiang.car.testdrive"}
                              : std::vector<std::string>{},
                    granted('r', "com.velmora.weather", {"android.permission.ACCESS_COARSE_LOCATION"}),
                    // The passenger's copy of the launcher goes; the stock one is disabled where
                    // the maker's launcher is.
                    {"f: pm uninstall --user 21473 com.velmora.vlmlauncher",
                     "f: pm disable-user --user 0 com.lixiang.psglauncher"},
                })));

    const std::string frontRow = testDrive ? "Drivenix[F] = Upd" : "Drivenix[F] = Norm";
    // The total counts every listed package: 6 on the driver screen, 2 for the passenger and 3 on
    // the rear makes 11, and the test-drive package makes 12.
    const std::string total = testDrive ? "12" : "11";
    // Master query, 4 core apps, passenger's list twice, 4 + 1 others.
    const std::string processed = testDrive ? "15" : "14";
    // The rows must match exactly and in order; there is no passenger Drivenix row.
    EXPECT_THAT(rows(), ElementsAreArray({std::string("VLM Launcher = YES"), "Всего пакетов = " + total,
                                          "Обработано = " + processed, frontRow, std::string("Drivenix[R] = Upd")}));
    const std::string stage1 = "Работа с разрешениями пакетов (стадия - 1 из 2)";
    const std::string stage2 = "Работа с разрешениями пакетов (стадия - 2 из 2)";
    // Each stage's start event finishes with its own name as the result text. The passenger screen
    // reports only the store app.
    EXPECT_THAT(events(),
                ElementsAreArray(std::vector<std::string>{
                    "Получение списка установленных приложений (3/3)[R] = OK",
                    "Экран  водителя: Магазин и Drivenix - установлены = OK",
                    "Экран пассажира: Магазин  установлен = OK",
                    "Экран    задний: Магазин и Drivenix - установлены = OK",
                    stage1 + " = " + stage1,
                    "Выдача прав для пакета: com.velmora.bazaro = OK",
                    "Активация: Drivenix  (com.velmora.liauto.drivenix) на переднем = OK",
                    "Выдача прав для пакета: com.velmora.vlmlauncher = OK",
                    "Активация: Drivenix  (com.velmora.liauto.drivenix) на заднем = OK",
                    "Выдача прав для пакета: com.velmora.bazaro = OK",
                    "Работа с разрешениями пакетов = OK",
                    stage2 + " = " + stage2,
                    "Выдача прав для пакета: com.velmora.weather = OK",
                    "Выдача прав для пакета: com.velmora.liauto.backbutton = OK",
                    "Выдача прав для пакета: com.velmora.weather = OK",
                    "Работа с разрешениями пакетов = OK",
                    "Удаление неверно установленных копий VLMLauncher = OK",
                    "Отключение китайского лаунчера = OK",
                }));

    // 3 s before every grant (also for the exempt package), 4 s before each install, 1 s
    // before the removal and before the disabling.
    std::vector<std::chrono::milliseconds> waits = {seconds(3), seconds(3)};
    // The 4 s wait for the front reinstall is inserted after the first two waits.
    if (testDrive) waits.push_back(seconds(4));
    for (auto w : {3, 3, 4, 3, 3, 3, 3, 1, 1}) waits.push_back(seconds(w));
    EXPECT_THAT(car.waits(), ElementsAreArray(waits));

    // The temporary package is gone and the installer took the pushed bytes.
    EXPECT_FALSE(car.sim().pushedFile(kRear, vlm::remotePath).has_value());
    // The master query leaves the store app's signature in masterSign.
    EXPECT_EQ(vlm::masterSign, kMasterSignature);
}

// Names each instance by whether the test-drive package is present.
INSTANTIATE_TEST_SUITE_P(TestDrivePackage, ClassicPassTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "OnDriverScreen" : "Absent"; });

// A front unit alone, with the store app and Drivenix on the driver screen and an empty passenger
// list.
TEST(ClassicPassTest, GrantProgressRunsFromZeroInStepsAndStaysBelowFull) {
    SimCar car(scenario({unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}}, {21473, {}}})}));
    vlm::f_sid = kFront;
    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;

    // Collects the progress of every frame that shows the store app's grant event.
    std::vector<std::uint64_t> progress;
    for (const auto& f : car.frames())
        if (f.event == "Выдача прав для пакета: com.velmora.bazaro") progress.push_back(f.progress);
    // Started at 0, set to 0, then 0 and 50 before each of its two grants.
    EXPECT_THAT(progress, ElementsAreArray<std::uint64_t>({0, 0, 0, 50}));
}

class RestyledPassTest : public ::testing::TestWithParam<bool> {};

TEST_P(RestyledPassTest, OnlyTheDriverScreenIsWorkedAndBothStockLaunchersGo) {
    const bool withRear = GetParam();
    const std::vector<std::string> everyone = {"com.velmora.bazaro", "com.velmora.liauto.drivenix",
                                               "com.velmora.vlmlauncher", "com.velmora.weather"};
    std::vector<std::pair<int, std::vector<std::string>>> users = {{0, everyone}, {21473, everyone}};
    if (withRear) users.push_back({6174, everyone});
    SimCar car(scenario({unit(kFront, users)}));
    vlm::f_sid = kFront;
    vlm::isRestyle = true;
    // isRestWithoutRear tells the pass that the restyled car has no rear screen user.
    vlm::isRestWithoutRear = !withRear;

    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;

    // Only the front unit is listed, with one listing per user.
    std::vector<std::string> listing = {"f: pm list packages --user 0", "f: pm list packages --user 21473"};
    std::vector<std::string> removal = {"f: pm uninstall --user 21473 com.velmora.vlmlauncher"};
    if (withRear) {
        listing.push_back("f: pm list packages --user 6174");
        removal.push_back("f: pm uninstall --user 6174 com.velmora.vlmlauncher");
    }
    EXPECT_THAT(car.commands(),
                ElementsAreArray(joined({
                    listing,
                    {"f: dumpsys package com.velmora.bazaro"},
                    granted('f', "com.velmora.bazaro", kStorePerms),
                    // No reinstallation on a restyled car.
                    granted('f', "com.velmora.liauto.drivenix", kSupportPerms),
                    granted('f', "com.velmora.vlmlauncher", {}),
                    granted('f', "com.velmora.weather", {"android.permission.ACCESS_COARSE_LOCATION"}),
                    removal,
                    {"f: pm disable-user --user 0 com.lixiang.psglauncher",
                     "f: pm disable-user --user 0 com.lixiang.newlauncher"},
                })));
    // With the rear screen, the total is 4 * 3 = 12 and processed is 5 + 4 * 2 = 13; without it,
    // they are 8 and 9.
    const int screens = withRear ? 3 : 2;
    // Last shown after the driver's last package: the master query, the driver's four
    // packages and the other lists once (their second count comes after it).
    EXPECT_THAT(rows(), ElementsAreArray({std::string("VLM Launcher = YES"),
                                          "Всего пакетов = " + std::to_string(4 * screens),
                                          "Обработано = " + std::to_string(5 + 4 * (screens - 1))}));
}

INSTANTIATE_TEST_SUITE_P(RearScreen, RestyledPassTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "With" : "Without"; });

}  // namespace
}  // namespace corrtest

namespace corrtest {
namespace {

// A package id and permissions that contain shell characters must reach the car unchanged, each as
// a single argument.
TEST(HostileTextTest, PackageIdsAndPermissionsFromTheCarStaySingleArguments) {
    const std::string odd = "com.velmora.odd`reboot`";
    auto s = scenario({unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix", odd}}, {21473, {}}})});
    // The grants follow the requested permissions line by line as written, semicolon, $() and pipe
    // included.
    s["package_info"][odd] = {{"dumpsys",
                               "Packages:\n  Package [" + odd + "] (c3e9a05):\n"
                               "    signatures=PackageSignatures{e04b7a1 version:2, signatures:[3f8bc21a], past signatures:[]}\n"
                               "    requested permissions:\n      android.permission.CAMERA;reboot\n      $(reboot)|x\n"
                               "    install permissions:\n"}};
    SimCar car(s);
    vlm::f_sid = kFront;
    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;

    std::vector<std::string> touched;
    for (const auto& c : car.commands())
        if (c.find("odd") != std::string::npos) touched.push_back(c);
    EXPECT_THAT(touched, ElementsAreArray(std::vector<std::string>{
                             "f: dumpsys package " + odd, "f: am force-stop " + odd,
                             "f: pm grant " + odd + " android.permission.CAMERA;reboot",
                             "f: pm grant " + odd + " $(reboot)|x"}));
    // Every simulator record is checked for an unquoted_meta flag; value() gives false when the
    // flag is absent.
    for (const auto& r : car.sim().records()) EXPECT_FALSE(r.value("unquoted_meta", false)) << r.dump();
}

}  // namespace
}  // namespace corrtest
