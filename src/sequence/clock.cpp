/*
 * Routes each wait through a replaceable sleep function, or sleeps for real when none is set.
 */
#include "sequence/clock.h"

#include <mutex>
#include <thread>

namespace vlm {
namespace {

std::mutex gSleepMutex;
SleepFunction gSleeper;

}  // namespace

void waitFor(std::chrono::milliseconds duration) {
    SleepFunction sleeper;
    {
        std::lock_guard lock(gSleepMutex);
        // Copied under the lock so the sleep itself runs unlocked.
        sleeper = gSleeper;
    }
    if (sleeper) {
        sleeper(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

void setSleepFunction(SleepFunction sleeper) {
    std::lock_guard lock(gSleepMutex);
    gSleeper = std::move(sleeper);
}

}  // namespace vlm
