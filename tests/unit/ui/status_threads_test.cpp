/*
 * Runs the status operations from worker threads while the test thread acts as the UI thread. The
 * tests check that readers holding statusMutex never see an ongoing event mixed from two calls,
 * that every operation returns, and that an operation returns only after the redraw it requested
 * has run. connectRedrawToApp sends redraw requests to the fixture's app. Queued work runs only
 * when pumpUntil or runPending is called on the test thread.
 */
#include "ui_fixture.h"

#include <atomic>
#include <string>
#include <vector>

namespace vlm {
namespace {

using StatusThreadsTest = testing::HeadlessUI;

// Every event name says which progress and full scale belong to it.
std::string eventName(int thread, int i) { return "T" + std::to_string(thread) + ":" + std::to_string(i); }

// Caller must hold statusMutex. The number after the colon fixes the expected fields: "T2:7" must
// carry progress 7 and full 15. An empty name means no event, which counts as whole.
bool ongoingIsWhole() {
    if (OngoingEvent.infoName.empty()) return true;
    auto colon = OngoingEvent.infoName.find(':');
    std::uint64_t i = std::stoull(OngoingEvent.infoName.substr(colon + 1));
    return OngoingEvent.infoProgress == i && OngoingEvent.infoProgressTFull == 2 * i + 1;
}

// Four threads run 60 iterations each, and each iteration adds exactly one event and one
// information row. The totals must therefore reach 240.
TEST_F(StatusThreadsTest, ConcurrentOperationsNeverShowATornRecordAndAllReturn) {
    connectRedrawToApp(&app);
    constexpr int kThreads = 4, kOps = 60;
    std::atomic<int> finished{0};
    std::atomic<bool> torn{false};
    std::vector<std::thread> tasks;
    for (int t = 0; t < kThreads; ++t) {
        tasks.emplace_back([&, t] {
            for (int i = 0; i < kOps; ++i) {
                addEventData(eventName(t, i), static_cast<std::uint64_t>(i), 2 * static_cast<std::uint64_t>(i) + 1,
                             InfoScaleType_megabytes);
                addInfoData(eventName(t, i), "r", InfoNormal);
                changeInfoData(eventName(t, i), "changed", InfoWaring);
                finishEventData("OK", InfoNormal);
            }
            ++finished;
        });
    }
    // A refresher-like writer that takes the same lock.
    std::thread ticker([&] {
        while (finished.load() < kThreads) refresherTick();
    });
    // Each poll reads the record under the lock and then runs queued redraws. Operations that wait
    // for a redraw can only return while this loop runs.
    ASSERT_TRUE(pumpUntil([&] {
        {
            std::lock_guard lock(statusMutex());
            if (!ongoingIsWhole()) torn = true;
        }
        return finished.load() == kThreads;
    }));
    for (auto& t : tasks) t.join();
    // Runs any redraws still queued after the workers joined.
    ASSERT_TRUE(pumpUntil([&] { return true; }));
    // The ticker ends on its own once all four workers have counted themselves finished.
    ticker.join();

    EXPECT_FALSE(torn.load());
    std::lock_guard lock(statusMutex());
    EXPECT_EQ(InfoData.size(), static_cast<std::size_t>(kThreads * kOps));
    EXPECT_EQ(InfoEvents.size(), static_cast<std::size_t>(kThreads * kOps));
    // Each row must carry "changed", so every change landed after its add.
    for (const auto& row : InfoData) EXPECT_EQ(row.infoResult, "changed");
}

TEST_F(StatusThreadsTest, AnOperationReturnsOnlyAfterTheScreenShowsItsChange) {
    connectRedrawToApp(&app);
    std::atomic<bool> returned{false};
    std::thread task([&] {
        addEventData("Проверка операционной системы", 0, 100, InfoScaleType_percent);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No pumping has happened in those 50 ms, so the task must still be blocked.
    EXPECT_FALSE(returned.load());  // waits for the UI thread's redraw
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    task.join();
    // Events panel: x=1, y=6, width 140 at 200x60; first row at y+2.
    EXPECT_EQ(app.screen().rowText(8, 2, 29), "Проверка операционной системы");
    // The 3-cell result ends at offset 138 of the 140-wide panel that starts at x=1, so it covers
    // columns 137..139.
    EXPECT_EQ(app.screen().rowText(8, 137, 3), "0 %");

    // changeInfoData makes no redraw: the screen shows it only after the next one.
    std::thread add([] { addInfoData("Host OS", "Linux x64", InfoNormal); });
    // The info panel shares row 8 with the first events row.
    ASSERT_TRUE(pumpUntil([&] { return app.screen().rowText(8).find("Linux x64") != std::string::npos; }));
    add.join();
    changeInfoData("Host OS", "Windows x64", InfoNormal);
    app.runPending();
    // Running pending work alone shows nothing new, because no redraw was queued.
    EXPECT_NE(app.screen().rowText(8).find("Linux x64"), std::string::npos);
    // refresherTick queues the redraw that the following pump runs.
    std::thread tick([] { refresherTick(); });
    ASSERT_TRUE(pumpUntil([&] { return app.screen().rowText(8).find("Windows x64") != std::string::npos; }));
    tick.join();
}

}  // namespace
}  // namespace vlm
