// VIN and head-unit generation read from the simulated unit: what is accepted, what the
// globals and rows become, and the codes of the failures.
#include <gtest/gtest.h>

#include "link/vehicle_identity.h"
#include "link_harness.h"
#include "sequence/globals.h"

using namespace linktest;
using nlohmann::json;

namespace {

// The only unit in every scenario here; its serial is passed straight to the functions under test,
// so no discovery runs.
const char* kF = "LIAUTO8155F0012f";

// Builds n users with ids taken from the table in order; only the last gets lastName and the
// others "U", so n must not exceed the four ids. For example, users(3, "Rear seat user") gives ids
// 0, 21473 and 6174, named U, U and "Rear seat user".
json users(int n, const std::string& lastName = "User") {
    json out = json::array();
    const int ids[] = {0, 21473, 6174, 6175};
    for (int i = 0; i < n; ++i) out.push_back({{"id", ids[i]}, {"name", i + 1 == n ? lastName : "U"}});
    return out;
}

// One VIN case: the states the unit reports, the property value, simulator faults, the expected
// return and gError, and the value vlm::VIN must then hold.
struct VinCase {
    const char* name;
    json states;
    json vin;  // null: property unset
    json faults;
    int result;
    std::int64_t code;
    const char* stored;
};

class VinTest : public ::testing::TestWithParam<VinCase> {};

TEST_P(VinTest, ReadsAndChecksTheVin) {
    const auto& c = GetParam();
    json props = json::object();
    // Only a non-null vin sets the property, so the Empty case leaves it unset rather than empty.
    if (!c.vin.is_null()) props["persist.sys.vehicle.vin"] = c.vin;
    // Constructing SimCar runs the reset functions for globals and status records before the
    // simulator starts, so VIN and gError reflect this call alone.
    SimCar car(scenario(json::array({unit(kF, {{"states", c.states}, {"properties", props}})}),
                        {{"faults", c.faults}}));

    EXPECT_EQ(vlm::GetCarVINNumer(kF), c.result);
    EXPECT_EQ(vlm::gError, c.code);
    EXPECT_EQ(vlm::VIN, c.stored);

    // The event stays open either way: the sequence closes it on failure, the next stage
    // replaces it on success.
    EXPECT_EQ(ongoing().infoName, "  получение VIN");
    EXPECT_EQ(ongoing().infoScaleType, vlm::InfoScaleType_secondsticker);
    EXPECT_TRUE(events().empty());
    // On success exactly one VIN row holds the trimmed value at normal level; on failure there is
    // none.
    if (c.result == 0) {
        auto vinRow = row("VIN");
        ASSERT_TRUE(vinRow);
        EXPECT_EQ(vinRow->infoResult, c.stored);
        EXPECT_EQ(vinRow->infoLevel, vlm::InfoNormal);
    } else {
        EXPECT_TRUE(rows("VIN").empty());
    }
    // The property is read only from an online unit.
    const bool asked = c.code == 0 || c.code == 9003 || c.code == 9004;
    EXPECT_EQ(car.shells(kF).size(), asked ? 1u : 0u);
}

// An empty fault list, shared by both tables for cases in which the simulator answers normally.
const json kNoFaults = json::array();

// Surrounding spaces, tab and CR are stripped; a lower-case "lw" is rejected, so the prefix check
// is case-sensitive; an unset property and another maker's prefix both give 4 with 9004; closing
// the getprop connection gives 2 with 9003.
INSTANTIATE_TEST_SUITE_P(
    Cases, VinTest,
    ::testing::Values(
        VinCase{"Trimmed", {"device"}, "  LW433B124N1023871 \t\r", kNoFaults, 0, 0, "LW433B124N1023871"},
        VinCase{"HlxAlone", {"device"}, "HLX", kNoFaults, 0, 0, "HLX"},
        VinCase{"LowerCasePrefix", {"device"}, "lw433B124N1023871", kNoFaults, 4, 9004, ""},
        VinCase{"Empty", {"device"}, nullptr, kNoFaults, 4, 9004, ""},
        VinCase{"OtherMaker", {"device"}, "WVWZZZ1JZXW000001", kNoFaults, 4, 9004, ""},
        VinCase{"NotOnline", {"unauthorized"}, "LW1", kNoFaults, 1, 9002, ""},
        VinCase{"StateError", {"recovery"}, "LW1", kNoFaults, 1, 9001, ""},
        VinCase{"CommandFails", {"device"}, "LW1",
                json::array({{{"command", "getprop persist.sys.vehicle.vin"}, {"action", "close"}}}), 2, 9003,
                ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

// rear lists every "Задний экран" row after the call, the preset one first; restyle and
// withoutRear are compared with the globals only when result is 0.
struct EcuCase {
    const char* name;
    json product;
    json users;
    json faults;
    int result;
    std::int64_t code;
    bool restyle;
    bool withoutRear;
    const char* ecuRow;             // nullptr: no row
    std::vector<std::string> rear;  // every "Задний экран" row, in order
};

class EcuTest : public ::testing::TestWithParam<EcuCase> {};

TEST_P(EcuTest, TellsTheGenerationAndTheRearScreen) {
    const auto& c = GetParam();
    SimCar car(scenario(json::array({unit(kF, {{"properties", {{"ro.build.product", c.product}}},
                                              {"users", c.users}})}),
                        {{"faults", c.faults}}));
    // As discovery and the VIN step leave them.
    vlm::addInfoData("Передний экран", "НА СВЯЗИ", vlm::InfoNormal);
    // The preset rear row is gray "НЕТ"; any row the call adds comes after it in rear.
    vlm::addInfoData("Задний экран", "НЕТ", vlm::InfoNeutralGray);
    // The open VIN event the call is expected to replace.
    vlm::addEventData("  получение VIN", 0, 100, vlm::InfoScaleType_secondsticker);

    EXPECT_EQ(vlm::GetCarECUType(kF), c.result);
    EXPECT_EQ(vlm::gError, c.code);

    auto ecu = rows("Тип ECU");
    if (c.ecuRow) {
        ASSERT_EQ(ecu.size(), 1u);
        EXPECT_EQ(ecu[0].infoResult, c.ecuRow);
        EXPECT_EQ(ecu[0].infoLevel, vlm::InfoNormal);
    } else {
        EXPECT_TRUE(ecu.empty());
    }
    // Collected in order, so the vector's length shows how many rear rows the call appended.
    std::vector<std::string> rear;
    for (const auto& r : rows("Задний экран")) rear.push_back(r.infoResult);
    EXPECT_EQ(rear, c.rear);

    if (c.result == 0) {
        EXPECT_EQ(vlm::isRestyle, c.restyle);
        EXPECT_EQ(vlm::isRestWithoutRear, c.withoutRear);
        auto rearRows = rows("Задний экран");
        // In RestyledTwoUsers the appended row reads "НЕТ" yet must be normal level, unlike the
        // gray preset row before it.
        if (c.restyle) {
            EXPECT_EQ(rearRows.back().infoLevel, vlm::InfoNormal);
        }
        for (const auto& r : rearRows) {
            if (r.infoResult == "НА СВЯЗИ") {
                EXPECT_EQ(r.infoLevel, vlm::InfoNormal);
            }
        }
        // Closed with a Cyrillic first letter; the VIN event it replaced never shows.
        auto closed = events();
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].infoName, "Получение типа ECU");
        EXPECT_EQ(closed[0].infoResult, "\xD0\x9E" "K");
        EXPECT_EQ(closed[0].infoLevel, vlm::InfoNormal);
    } else {
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(ongoing().infoName, "Получение типа ECU");
    }
}

// The rear rows when the call adds none: only the preset one.
const std::vector<std::string> kDiscoveryRowOnly = {"НЕТ"};

// " HU_SS3xx\n" counts as restyled, so the product is trimmed and matched by its HU_SS3 start;
// HU_SS and HU_SS2 are classic; HU_S and lower-case hu_ss3 give 4 with 9041. Three users give a
// rear screen and two give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, EcuTest,
    ::testing::Values(
        // A user name with spaces counts once.
        EcuCase{"RestyledThreeUsers", "HU_SS3_8295", users(3, "Rear seat user"), kNoFaults, 0, 0, true, false,
                "8295(restyle)", {"НА СВЯЗИ", "НА СВЯЗИ"}},
        EcuCase{"RestyledTwoUsers", " HU_SS3xx\n", users(2), kNoFaults, 0, 0, true, true, "8295(restyle)",
                {"НЕТ", "НЕТ"}},
        EcuCase{"ClassicTwoUsers", "HU_SS", users(2), kNoFaults, 0, 0, false, true, "8155(classic)",
                kDiscoveryRowOnly},
        EcuCase{"ClassicThreeUsers", "HU_SS2", users(3), kNoFaults, 0, 0, false, false, "8155(classic)",
                kDiscoveryRowOnly},
        EcuCase{"UnknownProduct", "HU_S", users(2), kNoFaults, 4, 9041, false, false, nullptr, kDiscoveryRowOnly},
        EcuCase{"LowerCaseProduct", "hu_ss3", users(2), kNoFaults, 4, 9041, false, false, nullptr,
                kDiscoveryRowOnly},
        EcuCase{"ProductCommandFails", "HU_SS3", users(3),
                json::array({{{"command", "getprop ro.build.product"}, {"action", "close"}}}), 2, 9040, false,
                false, nullptr, kDiscoveryRowOnly},
        EcuCase{"UsersCommandFails", "HU_SS3", users(3),
                json::array({{{"command", "pm list users"}, {"action", "close"}}}), 2, 9003, false, false,
                nullptr, kDiscoveryRowOnly}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An offline unit returns 1 with 9002 and writes no ECU row.
TEST(EcuTypeUnit, NotOnlineAsksNothing) {
    SimCar car(scenario(json::array({unit(kF, {{"states", {"offline"}}})})));
    EXPECT_EQ(vlm::GetCarECUType(kF), 1);
    EXPECT_EQ(vlm::gError, 9002);
    EXPECT_TRUE(car.shells(kF).empty());
    EXPECT_TRUE(rows("Тип ECU").empty());
}

// The user list fails and the call returns 2, yet both flags read true, the same as in
// RestyledTwoUsers.
TEST(EcuTypeUnit, FlagsStaySetWhenTheUserListFails) {
    SimCar car(scenario(json::array({unit(kF, {{"properties", {{"ro.build.product", "HU_SS3_8295"}}},
                                              {"users", users(3)}})}),
                        {{"faults", json::array({{{"command", "pm list users"}, {"action", "close"}}})}}));
    EXPECT_EQ(vlm::GetCarECUType(kF), 2);
    EXPECT_TRUE(vlm::isRestyle);
    EXPECT_TRUE(vlm::isRestWithoutRear);
}

}  // namespace
