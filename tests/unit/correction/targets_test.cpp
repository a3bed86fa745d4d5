/*
 * Checks buildTargetList, which turns the front and rear unit ids and the generation flags into
 * the list of screens to correct. It also checks the failure path of checkTargetDevice when no adb
 * client exists.
 */
#include "correction/targets.h"

#include <gtest/gtest.h>

#include "sequence/globals.h"

namespace vlm {
namespace {

// expected holds one (unit id, user id, screen letter) triple per screen, in list order.
struct TargetCase {
    const char* name;
    bool restyle;
    bool withoutRear;
    const char* front;
    const char* rearUnit;
    std::vector<std::tuple<std::string, int, std::string>> expected;
};

class TargetListTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetListTest, ScreensFollowTheGeneration) {
    const TargetCase& c = GetParam();
    resetGlobalsForTest();
    isRestyle = c.restyle;
    isRestWithoutRear = c.withoutRear;
    f_sid = c.front;
    r_sid = c.rearUnit;
    std::vector<std::tuple<std::string, int, std::string>> got;
    for (const auto& addr : buildTargetList()) got.emplace_back(addr.sid, addr.uid, addr.letter);
    EXPECT_EQ(got, c.expected);
}

// Classic cars put the driver and passenger screens on the front unit as users 0 and 21473, and
// the rear on its own unit as user 0. A unit whose id is empty drops its screens. Restyled cars
// put all three screens on the front unit, with the rear as user 6174, unless isRestWithoutRear
// drops it.
INSTANTIATE_TEST_SUITE_P(
    Cars, TargetListTest,
    ::testing::Values(
        TargetCase{"ClassicBoth", false, false, "HU01f", "HU02r",
                   {{"HU01f", 0, "F"}, {"HU01f", 21473, "P"}, {"HU02r", 0, "R"}}},
        TargetCase{"ClassicFrontOnly", false, false, "HU01f", "", {{"HU01f", 0, "F"}, {"HU01f", 21473, "P"}}},
        TargetCase{"ClassicRearOnly", false, false, "", "HU02r", {{"HU02r", 0, "R"}}},
        TargetCase{"RestyledWithRear", true, false, "HU03f", "",
                   {{"HU03f", 0, "F"}, {"HU03f", 21473, "P"}, {"HU03f", 6174, "R"}}},
        TargetCase{"RestyledWithoutRear", true, true, "HU03f", "", {{"HU03f", 0, "F"}, {"HU03f", 21473, "P"}}}),
    [](const auto& param) { return std::string(param.param.name); });

// With globals reset and no client, the call returns 1, stores the first code passed (6001) in
// gError and leaves device empty.
TEST(DeviceCheckTest, WithoutAClientTheStateCannotBeQueried) {
    resetGlobalsForTest();
    std::optional<adb::Device> device;
    EXPECT_EQ(checkTargetDevice({"HU01f", 0, "F"}, 6001, 6002, device), 1);
    EXPECT_EQ(gError, 6001);
    EXPECT_FALSE(device.has_value());
}

}  // namespace
}  // namespace vlm
