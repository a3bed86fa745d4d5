#pragma once
// Every wait of the program goes through waitFor, so that tests can run the stages on a
// virtual clock. The program itself always uses real time.
#include <chrono>
#include <functional>

namespace vlm {

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

void waitFor(std::chrono::milliseconds duration);

// Replaces the sleep function (tests only); an empty function restores real time.
void setSleepFunction(SleepFunction sleeper);

}  // namespace vlm
