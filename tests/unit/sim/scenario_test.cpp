#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scenario.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

sim::Scenario load(const json& j, const std::string& base = "/base") {
    return sim::loadScenario(j, base);
}

TEST(ScenarioLoader, RejectsMalformedScenarios) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {R"({})", "units"},
        {R"({"units": [{"serial": ""}]})", "serial"},
        {R"({"units": [{"serial": "A B"}]})", "serial"},
        {R"({"units": [{"serial": "X", "states": ["online"]}]})", "online"},
        {R"({"units": [{"serial": "X", "states": []}]})", "states"},
        {R"({"units": [{"serial": "X", "colour": "red"}]})", "colour"},
        {R"({"units": [{"serial": "X"}, {"serial": "X"}]})", "twice"},
        {R"({"units": [{"serial": "X", "users": [{"id": 0, "packages": ["@nope"]}]}]})", "@nope"},
        {R"({"units": [{"serial": "X", "users": [{"id": -1}]}]})", "id"},
        {R"({"units": [{"serial": "X", "properties": {"a": 1}}]})", "properties.a"},
        {R"({"units": [], "faults": [{"action": "fail"}]})", "command"},
        {R"({"units": [], "faults": [{"service": "host:version", "action": "explode"}]})", "explode"},
        {R"({"units": [], "package_info": {"p": {"permissions": [{"restricted": true}]}}})", "name"},
        {R"({"units": [], "server": {"version": 70000}})", "version"},
    };
    for (const auto& c : cases) {
        try {
            load(json::parse(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << e.what() << " for " << c.text;
        }
    }
}

TEST(ScenarioLoader, ExpandsGroupsAndFillerInOrderAndSortsUnits) {
    const json j = {
        {"package_groups", {{"core", {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}}}},
        {"expected_apk", "apk/support.apk"},
        {"units",
         {{{"serial", "Zr"}, {"usb", nullptr}},
          {{"serial", "Af"},
           {"usb", "1-1"},
           {"expected_apk", "/abs/x.apk"},
           {"users",
            {{{"id", 0},
              {"packages", {"first", "@core", "last"}},
              {"filler", {{"count", 3}, {"prefix", "com.f.p"}}}}}}}}},
    };
    const sim::Scenario s = load(j, "/scen");
    ASSERT_EQ(s.units.size(), 2u);
    EXPECT_EQ(s.units[0].serial, "Af");
    EXPECT_EQ(s.units[0].transportId, 2);
    EXPECT_EQ(s.units[1].transportId, 1);
    EXPECT_FALSE(s.units[1].usb.has_value());
    EXPECT_EQ(s.units[0].users.at(0).packages,
              (std::vector<std::string>{"first", "com.velmora.bazaro", "com.velmora.liauto.drivenix",
                                        "last", "com.f.p001", "com.f.p002", "com.f.p003"}));
    EXPECT_EQ(s.units[0].expectedApk, "/abs/x.apk");
    EXPECT_EQ(s.units[1].expectedApk, "/scen/apk/support.apk");
    EXPECT_EQ(s.units[1].states, std::vector<std::string>{"device"});
}

TEST(ScenarioLoader, IncludeMergesTablesAndUnitOverridesWin) {
    char dir[] = "/tmp/sim-scen-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    fs::create_directories(fs::path(dir) / "lib");
    std::ofstream(fs::path(dir) / "lib" / "base.json") << json{
        {"server", {{"version", 40}}},
        {"package_info", {{"a", {{"signature", "aaaaaaaa"}}}, {"b", {{"signature", "bbbbbbbb"}}}}},
        {"units", json::array()}}.dump();
    const json top = {{"include", "lib/base.json"},
                      {"package_info", {{"b", {{"signature", "BBBBBBBB"}}}}},
                      {"units",
                       {{{"serial", "S"}, {"package_info", {{"a", {{"signature", "11111111"}}}}}}}}};
    const sim::Scenario s = load(top, dir);
    fs::remove_all(dir);
    EXPECT_EQ(s.version, 40);
    EXPECT_EQ(s.packageInfo.at("a").signature, "aaaaaaaa");
    EXPECT_EQ(s.packageInfo.at("b").signature, "BBBBBBBB");
    EXPECT_EQ(s.infoFor(s.units[0], "a").signature, "11111111");
    EXPECT_EQ(s.infoFor(s.units[0], "b").signature, "BBBBBBBB");
    EXPECT_EQ(&s.infoFor(s.units[0], "zzz"), &s.defaultPackage);
}

// The shipped cars: the units, users and maker's apps the program's stages expect.
TEST(ShippedScenarios, DescribeTheCarsTheyName) {
    const struct {
        const char* file;
        std::vector<std::string> serialEnds;
        std::vector<std::vector<int>> users;
        const char* productPrefix;
        bool authorisedAtOnce;
    } cases[] = {
        {"classic.json", {"f", "r"}, {{0, 21473}, {0}}, "HU_SS2", true},
        {"classic-front.json", {"f"}, {{0, 21473}}, "HU_SS2", true},
        {"needs-auth.json", {"f", "r"}, {{0, 21473}, {0}}, "HU_SS2", false},
        {"restyled-rear.json", {"f"}, {{0, 21473, 6174}}, "HU_SS3", true},
        {"restyled-norear.json", {"f"}, {{0, 21473}}, "HU_SS3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(VLM_SOURCE_DIR) / "sim" / "scenarios" / c.file;
        std::ifstream f(path);
        ASSERT_TRUE(f);
        const sim::Scenario s = sim::loadScenario(json::parse(f), path.parent_path().string());
        ASSERT_EQ(s.units.size(), c.serialEnds.size());
        for (std::size_t i = 0; i < s.units.size(); ++i) {
            const sim::Unit& u = s.units[i];
            EXPECT_TRUE(u.serial.ends_with(c.serialEnds[i])) << u.serial;
            EXPECT_TRUE(u.usb.has_value());
            EXPECT_TRUE(u.properties.at("ro.build.product").starts_with(c.productPrefix));
            const std::string& vin = u.properties.at("persist.sys.vehicle.vin");
            EXPECT_TRUE(vin.starts_with("LW") || vin.starts_with("HLX")) << vin;
            EXPECT_EQ(u.states.front() == "device", c.authorisedAtOnce);
            EXPECT_EQ(u.states.back(), "device");
            std::vector<int> ids;
            for (const sim::User& user : u.users) {
                ids.push_back(user.id);
                EXPECT_GE(user.packages.size(), 90u);
                EXPECT_LE(user.packages.size(), 110u);
                const auto has = [&](const char* p) {
                    return std::count(user.packages.begin(), user.packages.end(), p) == 1;
                };
                EXPECT_TRUE(has("com.velmora.bazaro"));
                if (user.id == 0) {
                    EXPECT_TRUE(has("com.velmora.liauto.drivenix"));
                    EXPECT_TRUE(has("com.lixiang.psglauncher"));
                }
            }
            EXPECT_EQ(ids, c.users[i]);
        }
        // The driver's screen carries the maker's launcher and a dozen of the maker's apps
        // signed like the store app.
        const sim::Unit& front = s.units[0];
        const sim::User& driver = front.users[0];
        EXPECT_EQ(std::count(driver.packages.begin(), driver.packages.end(), "com.velmora.vlmlauncher"), 1);
        const std::string master = s.infoFor(front, "com.velmora.bazaro").signature;
        EXPECT_EQ(s.infoFor(front, "com.velmora.liauto.drivenix").signature, master);
        const auto alike = std::count_if(driver.packages.begin(), driver.packages.end(),
                                         [&](const std::string& p) { return s.infoFor(front, p).signature == master; });
        EXPECT_GE(alike, 10);
        EXPECT_LE(alike, 14);
    }
}

}  // namespace
