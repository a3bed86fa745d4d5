/*
 * Runs a terminal UI event loop on one thread. Key input, signals and other threads wake it
 * through a non-blocking self-pipe. Other threads hand work to the loop with postAndWait, which
 * queues a request, wakes the loop and blocks until runPending executes it or finish releases it
 * with false. run opens the terminal, holds signal handlers for its lifetime, redraws after input
 * and runs queued requests on each pass. On stop or failure it finishes the queue and restores the
 * terminal, then ends the process with any status that stopAndExit requested.
 */
#include "tui/app.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tui/terminal.h"

namespace tui {
namespace {

// Signal handlers only write to the running loop's wake pipe.
std::atomic<int> gSignalWakeFd{-1};
// Set by the terminate handler; run leaves its loop when it sees it.
std::atomic<bool> gTerminateSignal{false};

void writeWake(int fd) {
    if (fd < 0) return;
    char byte = 1;
    // When the non-blocking pipe is full the byte is dropped, which does no harm since an unread
    // byte already wakes the loop.
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
}

struct sigaction gOldWinch;

void onWinch(int sig) {
    // errno is saved and restored so the interrupted code never sees it changed by the handler's
    // write.
    int saved = errno;
    // ncurses notes the new size in its own handler; chain to it, then wake the loop.
    if (!(gOldWinch.sa_flags & SA_SIGINFO) && gOldWinch.sa_handler != SIG_DFL && gOldWinch.sa_handler != SIG_IGN)
        gOldWinch.sa_handler(sig);
    writeWake(gSignalWakeFd.load());
    errno = saved;
}

void onTerminate(int) {
    int saved = errno;
    gTerminateSignal.store(true);
    writeWake(gSignalWakeFd.load());
    errno = saved;
}

// Installs the loop's signal handlers for its lifetime and puts the previous ones back.
class SignalScope {
public:
    explicit SignalScope(int wakeFd) {
        // Cleared on entry so that a terminate seen by an earlier loop does not end this one at
        // once.
        gTerminateSignal.store(false);
        gSignalWakeFd.store(wakeFd);
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = onWinch;
        sigaction(SIGWINCH, &sa, &gOldWinch);
        sa.sa_handler = onTerminate;
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~SignalScope() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
        sigaction(SIGWINCH, &gOldWinch, nullptr);
        gSignalWakeFd.store(-1);
    }

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 3> old_{};
};

}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {
    setUpLocale();
    int fds[2];
    if (pipe(fds) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
        for (int fd : fds) {
            // Non-blocking, so a wake never blocks a poster or a signal handler and the drain loop
            // ends once the pipe is empty. Close-on-exec keeps both ends out of child processes.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

App::~App() {
    // Releases any poster still waiting, so none blocks on a request that will never run.
    finish();
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

void App::setRoot(std::shared_ptr<Widget> root) { root_ = std::move(root); }

void App::wake() { writeWake(wakeWrite_); }

void App::stop() {
    stop_.store(true);
    wake();
}

void App::stopAndExit(int status) {
    exitStatus_.store(status);
    stop();
}

std::optional<int> App::exitStatusRequested() const {
    int s = exitStatus_.load();
    return s < 0 ? std::nullopt : std::optional<int>(s);
}

bool App::postAndWait(std::function<void()> fn) {
    // When called on the loop thread the function runs at once; queuing it there would deadlock
    // waiting for the loop.
    if (std::this_thread::get_id() == uiThread_.load()) {
        fn();
        return true;
    }
    auto request = std::make_shared<Request>();
    request->fn = std::move(fn);
    std::future<bool> done = request->done.get_future();
    {
        std::unique_lock lock(mutex_);
        // Blocks while the queue is at its capacity, which throttles posters; finish wakes them so
        // they return false.
        space_.wait(lock, [&] { return finished_ || queue_.size() < options_.updateQueueCapacity; });
        if (finished_) return false;
        queue_.push_back(request);
    }
    wake();
    // True once the loop ran fn, false if finish discarded the request first.
    return done.get();
}

std::size_t App::pendingCount() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::shared_ptr<App::Request> App::popRequest() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return nullptr;
    auto request = std::move(queue_.front());
    queue_.pop_front();
    space_.notify_one();
    return request;
}

std::size_t App::runPending() {
    // Recorded here too, so a request that posts again from the loop thread runs inline instead of
    // deadlocking.
    uiThread_.store(std::this_thread::get_id());
    std::size_t count = 0;
    while (!stop_.load()) {
        auto request = popRequest();
        if (!request) break;
        request->fn();
        request->done.set_value(true);
        ++count;
    }
    return count;
}

// Releases every waiting poster; later posts return false at once.
void App::finish() {
    std::deque<std::shared_ptr<Request>> pending;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        pending.swap(queue_);
    }
    space_.notify_all();
    for (auto& request : pending) request->done.set_value(false);
}

void App::setHeadlessSize(int width, int height) {
    headlessWidth_ = width;
    headlessHeight_ = height;
}

void App::draw() {
    int width = terminal_ ? terminal_->width() : headlessWidth_;
    int height = terminal_ ? terminal_->height() : headlessHeight_;
    if (buffer_.width() != width || buffer_.height() != height) {
        buffer_.resize(width, height);
    } else {
        buffer_.clear();
    }
    if (root_) {
        root_->setRect(Rect{0, 0, width, height});
        root_->draw(buffer_);
    }
    if (terminal_) terminal_->flush(buffer_);
}

void App::handleKey(const Key& key) {
    if (key.code == KeyCode::CtrlC) {
        stop();
        return;
    }
    if (root_) root_->handleKey(key);
}

RunResult App::run() {
    RunResult result;
    {
        std::string error;
        std::unique_ptr<Terminal> terminal = Terminal::open(options_.input, options_.output, options_.terminalType, error);
        if (!terminal) {
            // Released before returning, so no poster waits forever on a loop that never started.
            finish();
            return RunResult{error};
        }
        SignalScope signals(wakeWrite_);
        terminal_ = terminal.get();
        uiThread_.store(std::this_thread::get_id());
        draw();
        while (!stop_.load()) {
            pollfd fds[2] = {{terminal->inputFd(), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            int n = poll(fds, 2, -1);
            // EINTR from a signal is not an error; the loop goes on to check the terminate flag.
            if (n < 0 && errno != EINTR) {
                result.error = std::string("waiting for input failed: ") + std::strerror(errno);
                break;
            }
            if (n > 0 && (fds[1].revents & POLLIN)) {
                char drain[256];
                // Drained fully so a later poll does not wake again for bytes already handled.
                while (read(wakeRead_, drain, sizeof drain) > 0) {
                }
            }
            if (gTerminateSignal.load()) break;
            bool redraw = false;
            while (!stop_.load()) {
                std::optional<Key> key = terminal->readKey();
                if (!key) break;
                if (key->code == KeyCode::Resize) terminal->invalidate();
                else handleKey(*key);
                redraw = true;
            }
            if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                result.error = "the terminal was closed";
                break;
            }
            if (redraw && !stop_.load()) draw();
            runPending();
        }
        stop_.store(true);
        finish();
        terminal_ = nullptr;
    }  // the terminal is restored here
    if (auto status = exitStatusRequested()) {
        std::fflush(nullptr);
        // _exit skips static destructors and atexit handlers, so all output is flushed first.
        _exit(*status);
    }
    return result;
}

}  // namespace tui
