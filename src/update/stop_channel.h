#pragma once
// A channel without a buffer that carries one stop signal: send() returns only once the
// receiving task has taken the signal, so after it the receiver does nothing more.
#include <condition_variable>
#include <mutex>

namespace vlm {

class StopChannel {
public:
    // Hands the signal over and waits until the receiver has taken it.
    void send() {
        std::unique_lock lock(mutex_);
        offered_ = true;
        changed_.wait(lock, [this] { return taken_; });
    }

    // Takes the signal if one is waiting; never blocks.
    bool tryReceive() {
        std::lock_guard lock(mutex_);
        if (!offered_ || taken_) return false;
        taken_ = true;
        changed_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool offered_ = false;
    bool taken_ = false;
};

}  // namespace vlm
