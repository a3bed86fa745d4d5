/*
 * Tests tui::App's cross-thread queue, its run and its key handling. Worker threads hand closures
 * to postAndWait, which blocks them until the thread calling runPending has run the closure; the
 * tests do that pumping themselves through pumpUntil. They check that every closure runs on the
 * pumping thread in each poster's own order, and that posters past updateQueueCapacity wait for
 * room. They also check that a failed run() without a terminal releases waiting posters with
 * false, and that CtrlC requests a stop instead of reaching the root widget.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tui/app.h"

namespace {

using namespace std::chrono_literals;

// Runs the app's queue on this thread until `done` says so.
template <typename Done>
void pumpUntil(tui::App& app, Done done) {
    // The 10 s deadline keeps a broken queue from hanging the run, so the caller's later
    // assertions fail instead.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        app.runPending();
        std::this_thread::sleep_for(1ms);
    }
}

TEST(AppQueue, RunsEveryPostOnTheUiThreadInOrderAndReleasesEachPoster) {
    tui::App app;
    std::vector<int> order;  // touched on the UI thread only
    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> returned{0};
    std::atomic<bool> offThread{false};
    // 4 threads × 50 posts make 200 closures; each records t*1000+i so its poster and sequence
    // number can be recovered, which holds while kPosts stays below 1000.
    constexpr int kThreads = 4, kPosts = 50;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // order is only pushed to from the pumping thread, which needs no lock while
                // offThread stays false.
                bool ran = app.postAndWait([&, t, i] {
                    if (std::this_thread::get_id() != uiThread) offThread = true;
                    order.push_back(t * 1000 + i);
                });
                EXPECT_TRUE(ran);
                ++returned;
            }
        });
    }
    // Posters only return once this loop has run their closures, so joining them before pumping
    // would deadlock.
    pumpUntil(app, [&] { return returned.load() == kThreads * kPosts; });
    for (auto& p : posters) p.join();
    EXPECT_FALSE(offThread.load());
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kThreads * kPosts));
    // Each poster waits for its own request, so its posts run in the order it made them.
    std::vector<int> last(kThreads, -1);
    for (int v : order) {
        // v/1000 is the poster and v%1000 its post number, which must exceed the last one seen
        // from that poster; for example 2003 must come after 2002.
        EXPECT_GT(v % 1000, last[static_cast<std::size_t>(v / 1000)]);
        last[static_cast<std::size_t>(v / 1000)] = v % 1000;
    }
}

TEST(AppQueue, PostersBeyondTheCapacityWaitForRoom) {
    tui::AppOptions options;
    options.updateQueueCapacity = 2;
    tui::App app(options);
    std::atomic<int> returned{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 5; ++i)
        posters.emplace_back([&] {
            app.postAndWait([] {});
            ++returned;
        });
    // The pause gives all five threads time to reach postAndWait. With capacity 2 only two
    // requests are queued, and none return because nothing pumps yet.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(app.pendingCount(), 2u);  // the other three wait for room
    EXPECT_EQ(returned.load(), 0);
    pumpUntil(app, [&] { return returned.load() == 5; });
    for (auto& p : posters) p.join();
    EXPECT_EQ(returned.load(), 5);
}

TEST(AppRun, FailsWithoutATerminalAndReleasesWaitingPosters) {
    // /dev/null opened for reading and writing serves as both input and output, so run() finds no
    // terminal.
    std::FILE* devnull = std::fopen("/dev/null", "r+");
    ASSERT_NE(devnull, nullptr);
    tui::AppOptions options;
    options.input = devnull;
    options.output = devnull;
    tui::App app(options);
    std::atomic<int> result{-1};
    std::thread poster([&] { result = app.postAndWait([] {}) ? 1 : 0; });
    // The pause lets the poster block in postAndWait before run starts, so the test covers a
    // poster already waiting when run fails.
    std::this_thread::sleep_for(50ms);
    tui::RunResult run = app.run();
    poster.join();
    std::fclose(devnull);
    EXPECT_FALSE(run.ok());
    EXPECT_NE(run.error.find("terminal"), std::string::npos);
    // 0 means the waiting poster was released with false rather than left blocked; after the
    // failed run, new posts also return false at once.
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(app.postAndWait([] {}));
}

TEST(AppKeys, CtrlCStopsAndOtherKeysReachTheRoot) {
    struct Root : tui::Widget {
        void draw(tui::CellBuffer&) override {}
        bool handleKey(const tui::Key&) override {
            ++keys;
            return true;
        }
        int keys = 0;
    };
    tui::App app;
    auto root = std::make_shared<Root>();
    app.setRoot(root);
    // Enter reaches the root and is counted. CtrlC only sets the stop request, so the count stays
    // at 1.
    app.handleKey(tui::Key{tui::KeyCode::Enter});
    EXPECT_FALSE(app.stopRequested());
    app.handleKey(tui::Key{tui::KeyCode::CtrlC});
    EXPECT_TRUE(app.stopRequested());
    EXPECT_EQ(root->keys, 1);
}

}  // namespace
