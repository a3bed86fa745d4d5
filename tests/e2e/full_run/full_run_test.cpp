// The real program from start to its last banner against hu-sim on the private port: a
// classic car with both units, a restyled car without a rear screen, a pass that ends in a
// fatal banner, and a car whose texts carry terminal control sequences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "car_process.h"
#include "harness.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;
namespace fs = std::filesystem;

const std::string kRemote = "/data/local/tmp/com.velmora.liauto.drivenix-1.30.apk";
const std::string kBannerEnd = "Нажмите ENTER для выхода";

std::string sha256Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        static const char* digits = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The permissions a package of the shared table requests, in the order its dump prints them.
std::vector<std::string> requested(const std::string& package) {
    const json lib = json::parse(e2e::readFile(std::string(VLM_SOURCE_DIR) + "/sim/scenarios/lib/liauto-packages.json"));
    std::vector<std::string> out;
    for (const auto& p : lib["package_info"][package]["permissions"])
        out.push_back(p.is_string() ? p.get<std::string>() : p["name"].get<std::string>());
    return out;
}

std::vector<std::string> grantsOf(const std::vector<std::string>& commands, char unit, const std::string& package) {
    std::vector<std::string> out;
    const std::string prefix = std::string(1, unit) + ": pm grant " + package + " ";
    for (const auto& c : commands)
        if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
}

class FullRunE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = e2e::makeTempDir("full-run");
        fs::create_directory(folder + "/home");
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

    void startCar(json scenario) {
        scenario["expected_apk"] = VLM_SUPPORT_APK_PLAIN;
        car = std::make_unique<e2e::CarProcess>(e2e::writeScenario(folder, "car.json", scenario), folder + "/record.jsonl");
    }

    // Waits for the exit banner; the working folder is gone by then and the simulator has
    // been told to stop.
    void expectExitBanner(e2e::Terminal& t) {
        ASSERT_TRUE(t.waitForText(kBannerEnd, 180s)) << t.text();
        EXPECT_FALSE(fs::exists(folder + "/velmora_perm_tmp"));
        const auto records = car->records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().value("service", ""), "host:kill");
        EXPECT_TRUE(car->exited(5s));
    }

    std::string folder;
    e2e::Options options;
    std::unique_ptr<e2e::CarProcess> car;
};

// The maker's apps trimmed to a few per screen, so that the 3 s pause of each grant keeps the
// run short.
json classicCar() {
    json s = e2e::shippedScenario("classic.json");
    s["package_groups"] = {
        {"velmora_driver", {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher",
                            "com.velmora.liauto.backbutton", "com.velmora.legacyradio"}},
        {"velmora_passenger", {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher"}},
        {"velmora_rear", {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.ligauge"}}};
    return s;
}

TEST_F(FullRunE2E, ClassicCarWithBothUnitsEndsInTheFinalBanner) {
    startCar(classicCar());
    e2e::Terminal t(options);
    expectExitBanner(t);

    EXPECT_TRUE(t.find("Коррекция успешно завершена на обоих рядах! Спасибо, что выбрали Velmora.").has_value()) << t.text();
    EXPECT_TRUE(t.find("VIN:LW433B124N1023871").has_value()) << t.text();
    EXPECT_FALSE(t.find("ERROR").has_value()) << t.text();
    const auto at = t.find("Коррекция успешно завершена");
    const e2e::ScreenCell cell = t.cell(at->x, at->y);
    EXPECT_TRUE(cell.bg.g > 100 && cell.bg.r < 100 && cell.bg.b < 100)
        << "green expected, got " << int(cell.bg.r) << "," << int(cell.bg.g) << "," << int(cell.bg.b);

    const auto commands = car->commands();
    // Every package signed like the store app got each permission it requests, in order, on
    // the driver's and the rear screen; the passenger's screen and other signers got none.
    for (const char* p : {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher",
                          "com.velmora.liauto.backbutton"}) {
        EXPECT_EQ(grantsOf(commands, 'f', p), requested(p)) << p;
    }
    for (const char* p : {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.ligauge"}) {
        EXPECT_EQ(grantsOf(commands, 'r', p), requested(p)) << p;
    }
    EXPECT_THAT(grantsOf(commands, 'f', "com.velmora.legacyradio"), ::testing::IsEmpty());
    EXPECT_THAT(commands, Not(Contains(HasSubstr("pm grant com.lixiang"))));
    EXPECT_THAT(commands, Contains("f: am force-stop com.velmora.bazaro"));
    EXPECT_THAT(commands, Not(Contains("f: am force-stop com.velmora.liauto.backbutton")));

    // The support app went to the rear unit only, byte for byte the package the build carries.
    const std::string push = "r: push " + kRemote + " 384 " + sha256Of(e2e::readFile(VLM_SUPPORT_APK_PLAIN));
    const auto pushed = std::find(commands.begin(), commands.end(), push);
    ASSERT_NE(pushed, commands.end()) << ::testing::PrintToString(commands);
    ASSERT_GE(commands.end() - pushed, 3);
    EXPECT_EQ(pushed[1], "r: pm install --user 0 -d -r " + kRemote);
    EXPECT_EQ(pushed[2], "r: rm -f " + kRemote);
    EXPECT_THAT(commands, Not(Contains(HasSubstr("f: push"))));
    // The launcher: the passenger's copy removed, the stock launcher off on the front unit.
    EXPECT_THAT(commands, Contains("f: pm uninstall --user 21473 com.velmora.vlmlauncher"));
    EXPECT_EQ(commands.back(), "f: pm disable-user --user 0 com.lixiang.psglauncher");

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(10s), 0);
}

TEST_F(FullRunE2E, RestyledCarWithoutRearScreenEndsInTheFinalBanner) {
    json s = e2e::shippedScenario("restyled-norear.json");
    s["package_groups"] = {
        {"velmora_driver", {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher"}},
        {"velmora_passenger", {"com.velmora.bazaro", "com.velmora.vlmlauncher"}}};
    startCar(s);
    e2e::Terminal t(options);
    expectExitBanner(t);

    EXPECT_TRUE(t.find("Коррекция успешно завершена! Спасибо, что выбрали Velmora.").has_value()) << t.text();
    EXPECT_FALSE(t.find("рядах").has_value()) << t.text();
    EXPECT_TRUE(t.find("VIN:HLX33B128P0004512").has_value()) << t.text();
    EXPECT_TRUE(t.find("8295(restyle)").has_value()) << t.text();

    const auto commands = car->commands();
    EXPECT_EQ(grantsOf(commands, 'f', "com.velmora.bazaro"), requested("com.velmora.bazaro"));
    EXPECT_THAT(commands, Not(Contains(HasSubstr("push"))));
    EXPECT_THAT(commands, Not(Contains(HasSubstr("pm install"))));
    EXPECT_THAT(commands, Not(Contains("f: pm list packages --user 6174")));
    const std::vector<std::string> tail(commands.end() - 3, commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"f: pm uninstall --user 21473 com.velmora.vlmlauncher",
                                              "f: pm disable-user --user 0 com.lixiang.psglauncher",
                                              "f: pm disable-user --user 0 com.lixiang.newlauncher"}));

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(10s), 0);
}

TEST_F(FullRunE2E, SupportAppMissingOnTheDriversScreenEndsInTheFatalBannerWithItsCode) {
    json s = classicCar();
    s["package_groups"]["velmora_driver"] = {"com.velmora.bazaro", "com.velmora.vlmlauncher"};
    startCar(s);
    e2e::Terminal t(options);
    expectExitBanner(t);

    EXPECT_TRUE(t.find("Фатальная ошиибка. Магазин и/или Drivenix не установлены.").has_value()) << t.text();
    EXPECT_TRUE(t.find("ERROR: 10101").has_value()) << t.text();
    EXPECT_TRUE(t.find("Экран  водителя: Drivenix - НЕ УСТАНОВЛЕН").has_value()) << t.text();
    // Nothing was asked of the car after the package lists.
    EXPECT_EQ(car->commands(), (std::vector<std::string>{"f: getprop persist.sys.vehicle.vin", "f: getprop ro.build.product",
                                                         "f: pm list users", "f: pm list packages --user 0",
                                                         "f: pm list packages --user 21473", "r: pm list packages --user 0"}));

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(10s), 0);
}

TEST_F(FullRunE2E, ControlSequencesFromTheCarNeverReachTheTerminal) {
    // Set the window title, reset the terminal, fill the screen with E, clear it through the
    // one-byte CSI, ring the bell, ask for the cursor position.
    const std::string hostile = "\x1b]2;HACKED\x07\x1b" "c\x1b#8\u009b2J\x1b[6n";
    json s = e2e::shippedScenario("restyled-norear.json");
    const std::string vin = "HLX33B128P0004512";
    s["units"][0]["properties"]["persist.sys.vehicle.vin"] = vin + hostile;
    const std::string unreadable = "com.odd" + hostile + "x";
    const std::string granted = "com.velmora.odd" + hostile + "y";
    s["package_groups"] = {
        {"velmora_driver", {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher", unreadable, granted}},
        {"velmora_passenger", {"com.velmora.bazaro"}}};
    s["package_info"][unreadable] = {{"dumpsys", "Packages:\n  Package [" + unreadable + "]\n" + hostile + "\n"}};
    s["package_info"][granted] = {{"signature", "3f8bc21a"}, {"permissions", {"android.permission.CAMERA"}}};
    startCar(s);
    e2e::Terminal t(options);
    expectExitBanner(t);

    const std::string raw = t.rawOutput();
    for (const std::string& seq : {std::string("\x1b]"), std::string("\x1b" "c"), std::string("\x1b#8"),
                                   std::string("\xc2\x9b"), std::string("\x07"), std::string("\x1b[6n")}) {
        EXPECT_EQ(raw.find(seq), std::string::npos) << "the terminal got " << ::testing::PrintToString(seq);
    }
    // The screen is whole: the title row, the rows and the events with the car's texts, the
    // banner naming the vehicle.
    EXPECT_TRUE(t.find("Корректор android-разрешений").has_value()) << t.text();
    EXPECT_TRUE(t.find("Коррекция успешно завершена!").has_value()) << t.text();
    EXPECT_TRUE(t.find("VIN:" + vin).has_value()) << t.text();
    const auto vinRow = t.find("VIN....");
    ASSERT_TRUE(vinRow.has_value()) << t.text();
    EXPECT_THAT(t.row(vinRow->y), HasSubstr(vin));
    EXPECT_TRUE(t.find("Опрос приложения").has_value()) << t.text();
    EXPECT_TRUE(t.find("Выдача прав для пакета: com.velmora.odd").has_value()) << t.text();
    EXPECT_THAT(t.text(), Not(HasSubstr("EEEEEEEEEE")));
    EXPECT_EQ(grantsOf(car->commands(), 'f', granted), std::vector<std::string>{"android.permission.CAMERA"});

    t.send(e2e::keys::Enter);
    EXPECT_EQ(t.waitForExit(10s), 0);
}

}  // namespace
