// The package counters and the overall progress over a full-size car.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "correction/correction_pass.h"
#include "sequence/globals.h"
#include "sim_car.h"

namespace corrtest {
namespace {

// 100 packages: the four core apps and 96 others signed differently.
nlohmann::json screen(int user) {
    // Each screen holds the four core apps and asks the simulation for 96 more under one prefix,
    // 100 packages per screen. Both cars have three screens in all: a restyled front unit with
    // three users, or a classic front unit with two plus a rear unit with one. That is where the
    // total of 300 comes from.
    nlohmann::json packages = {"com.velmora.bazaro", "com.velmora.liauto.drivenix", "com.velmora.vlmlauncher",
                               "com.velmora.ligauge"};
    return {{"id", user}, {"packages", packages}, {"filler", {{"count", 96}, {"prefix", "com.lixiang.svc"}}}};
}

// Per car kind, the final "processed" counter and the final progress of the pass event.
struct CounterCase {
    const char* name;
    bool restyle;
    const char* lastProcessed;
    std::uint64_t lastProgress;
};

class PackageCountersTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(PackageCountersTest, CountersMayRunPastTheTotalBeforeTheFinalHundred) {
    const CounterCase& c = GetParam();
    nlohmann::json units;
    if (c.restyle) {
        units = {{{"serial", kFront}, {"usb", "1-1"}, {"users", {screen(0), screen(21473), screen(6174)}}}};
    } else {
        units = {{{"serial", kFront}, {"usb", "1-1"}, {"users", {screen(0), screen(21473)}}},
                 {{"serial", kRear}, {"usb", "1-2"}, {"users", {screen(0)}}}};
    }
    SimCar car(scenario(units));
    vlm::f_sid = kFront;
    // Only a classic car has a rear unit, so r_sid is set only there.
    if (!c.restyle) vlm::r_sid = kRear;
    vlm::isRestyle = c.restyle;

    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;
    EXPECT_THAT(rows(), ::testing::IsSupersetOf(std::vector<std::string>{"Всего пакетов = 300", std::string("Обработано = ") + c.lastProcessed}));

    // The last progress of the pass event, then the final 100 once the stages are done.
    const auto frames = car.frames();
    std::size_t lastPass = frames.size();
    // Finds the last frame of the pass event. If there is none, lastPass stays at frames.size(),
    // which the assert below catches.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].event == "Работа с разрешениями пакетов") lastPass = i;
    ASSERT_LT(lastPass, frames.size());
    EXPECT_EQ(frames[lastPass].progress, c.lastProgress);
    EXPECT_EQ(frames[lastPass].processed, c.lastProcessed);
    // Two frames must follow: one where the event has ended and one where progress is 100.
    ASSERT_LT(lastPass + 2, frames.size());
    EXPECT_EQ(frames[lastPass + 1].event, "");  // the stage's event finished
    EXPECT_EQ(frames[lastPass + 2].progress, 100u);
}

// Classic ends at 401 processed and progress 133, which is 401 * 100 / 300 rounded down and past
// 100. Restyled ends at 301 processed and 301 * 100 / 300 = 100.
INSTANTIATE_TEST_SUITE_P(Cars, PackageCountersTest,
                         ::testing::Values(CounterCase{"Classic", false, "401", 133},
                                           CounterCase{"Restyled", true, "301", 100}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace corrtest
