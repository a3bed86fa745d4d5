// Head-unit discovery against the simulated car: how many polls it takes, which serials it
// keeps and what the unit rows show when it returns.
#include <gtest/gtest.h>

#include "link/discovery.h"
#include "link_harness.h"
#include "sequence/globals.h"

using namespace linktest;
using nlohmann::json;

namespace {

struct RowShown {
    const char* result;
    int level;
};
constexpr RowShown kNone{"НЕТ", vlm::InfoNeutralGray};
constexpr RowShown kFound{"ПОДКЛЮЧЕНИЕ", vlm::InfoWaring};

struct DiscoveryCase {
    const char* name;
    json units;
    const char* host;
    int polls;
    const char* front;
    const char* rear;
    RowShown frontRow;
    RowShown rearRow;
};

class DiscoveryTest : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTest, FindsTheUnitsAfterTheExpectedPolls) {
    const auto& c = GetParam();
    SimCar car(scenario(c.units));
    VirtualClock clock;
    vlm::HostOS = c.host;
    vlm::addEventData("Ожидание подключение к авто по USB", 0, 100, vlm::InfoScaleType_secondsticker);

    EXPECT_EQ(vlm::WaitForTelematics(), 0);

    EXPECT_EQ(vlm::f_sid, c.front);
    EXPECT_EQ(vlm::r_sid, c.rear);
    // One listing per poll, each after a 2 s pause.
    EXPECT_EQ(car.count("host:devices-l"), c.polls);
    EXPECT_EQ(clock.waits(), std::vector<std::chrono::milliseconds>(c.polls, std::chrono::seconds(2)));

    auto front = row("Передний экран");
    auto rear = row("Задний экран");
    ASSERT_TRUE(front && rear);
    EXPECT_EQ(front->infoResult, c.frontRow.result);
    EXPECT_EQ(front->infoLevel, c.frontRow.level);
    EXPECT_EQ(rear->infoResult, c.rearRow.result);
    EXPECT_EQ(rear->infoLevel, c.rearRow.level);

    // The stage closes the event the sequence opened.
    auto closed = events();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].infoName, "Ожидание подключение к авто по USB");
    EXPECT_EQ(closed[0].infoResult, "OK");
    EXPECT_EQ(closed[0].infoLevel, vlm::InfoNormal);
    EXPECT_TRUE(ongoing().infoName.empty());
}

const char* kF = "LIAUTO8155F0012f";
const char* kR = "LIAUTO8155R0034r";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryTest,
    ::testing::Values(
        // The poll that ends the wait does not touch the rows.
        DiscoveryCase{"BothOnFirstPoll", json::array({unit(kF), unit(kR)}), "Linux x64", 1, kF, kR,
                      kNone, kNone},
        DiscoveryCase{"LoneFrontOnThirdPoll", json::array({unit(kF)}), "Linux x64", 3, kF, "",
                      kFound, kNone},
        // Two empty polls set the grace to 5: the rear unit is accepted on the fifth poll
        // that sees it.
        DiscoveryCase{"NothingThenRear", json::array({unit(kR, {{"appear_from_listing", 3}})}),
                      "Linux x64", 7, "", kR, kNone, kFound},
        DiscoveryCase{"PartnerArrivesDuringGrace",
                      json::array({unit(kF), unit(kR, {{"appear_from_listing", 2}})}), "Linux x64", 2,
                      kF, kR, kFound, kNone},
        DiscoveryCase{"UpperCaseSuffixIgnored", json::array({unit("LIAUTO8155F0012F"), unit(kR)}),
                      "Linux x64", 3, "", kR, kNone, kFound},
        DiscoveryCase{"OtherSuffixIgnored", json::array({unit("emulator-5554"), unit(kF)}), "Linux x64",
                      3, kF, "", kFound, kNone},
        DiscoveryCase{"NoUsbPathIgnored", json::array({unit(kF, {{"usb", nullptr}}), unit(kR)}),
                      "Linux x64", 3, "", kR, kNone, kFound},
        DiscoveryCase{"NoUsbPathCountsOnWindows", json::array({unit(kF, {{"usb", nullptr}}), unit(kR)}),
                      "Windows x64", 1, kF, kR, kNone, kNone},
        // Listed once, then gone: still found.
        DiscoveryCase{"VanishedUnitStaysFound", json::array({unit(kF, {{"states", {"device", "absent"}}})}),
                      "Linux x64", 3, kF, "", kFound, kNone}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(DiscoveryFailedListing, CountsAsNoDevice) {
    // The first two listings are refused: they reset the grace like empty ones.
    SimCar car(scenario(json::array({unit(kF)}),
                        {{"faults", json::array({{{"service", "host:devices-l"}, {"action", "fail"},
                                                  {"times", 2}}})}}));
    VirtualClock clock;
    vlm::HostOS = "Linux x64";
    EXPECT_EQ(vlm::WaitForTelematics(), 0);
    EXPECT_EQ(vlm::f_sid, kF);
    EXPECT_EQ(car.count("host:devices-l"), 2 + 5);
}

}  // namespace
