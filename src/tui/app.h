#pragma once
// The application: an event loop on the thread that calls run(), a root widget filling the
// terminal, and a queue through which other threads run update functions on that thread.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tui/cell_buffer.h"
#include "tui/widget.h"

namespace tui {

class Terminal;

struct AppOptions {
    std::size_t updateQueueCapacity = 100;  // pending update functions; posters wait beyond it
    std::FILE* input = stdin;
    std::FILE* output = stdout;
    std::string terminalType;  // empty: $TERM
};

struct RunResult {
    std::string error;  // empty when the loop ended normally
    bool ok() const { return error.empty(); }
};

class App {
public:
    explicit App(AppOptions options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void setRoot(std::shared_ptr<Widget> root);
    Widget* root() const { return root_.get(); }

    // Opens the terminal and runs the loop until stop(), Ctrl+C, or a failure of the terminal,
    // which is returned as the error. The terminal is restored before run() returns.
    RunResult run();

    // Ends the loop (any thread). Safe before run(): the loop then ends at once.
    void stop();
    // Ends the loop, restores the terminal and ends the process with `status` without running
    // static destructors, so that threads still running cannot trip over them.
    void stopAndExit(int status);

    // Queues fn to run on the UI thread and waits until it has run; runs it at once when called
    // on the UI thread. Functions run one at a time in the order queued. Returns false (fn not
    // run) when the loop has ended.
    bool postAndWait(std::function<void()> fn);

    // UI thread: lays out the root to the screen size, draws it into the cell buffer and
    // copies that to the terminal (when there is one).
    void draw();
    // UI thread: gives a key to the root (as the loop does; also for tests).
    void handleKey(const Key& key);

    // Without a terminal (tests, benchmarks): the size draw() uses, and a way to run the
    // queued functions on the calling thread, which then acts as the UI thread.
    void setHeadlessSize(int width, int height);
    std::size_t runPending();

    const CellBuffer& screen() const { return buffer_; }
    std::size_t pendingCount();
    bool stopRequested() const { return stop_.load(); }
    std::optional<int> exitStatusRequested() const;

private:
    struct Request {
        std::function<void()> fn;
        std::promise<bool> done;
    };
    std::shared_ptr<Request> popRequest();
    void finish();
    void wake();

    AppOptions options_;
    std::shared_ptr<Widget> root_;
    CellBuffer buffer_;
    int headlessWidth_ = 80;
    int headlessHeight_ = 24;
    Terminal* terminal_ = nullptr;

    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::shared_ptr<Request>> queue_;
    bool finished_ = false;
    std::atomic<std::thread::id> uiThread_{};
    std::atomic<bool> stop_{false};
    std::atomic<int> exitStatus_{-1};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace tui
