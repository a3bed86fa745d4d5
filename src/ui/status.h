#pragma once
// The status records that the two panels draw, and the five operations through which every
// stage reports. All but changeInfoData queue a redraw to the UI thread and wait for it, so
// the screen shows each change before the stage goes on.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vlm {

// Status levels.
inline constexpr int InfoNeutal = 0;
inline constexpr int InfoNormal = 1;
inline constexpr int InfoWaring = 2;
inline constexpr int InfoError = 3;
inline constexpr int InfoCritical = 4;
inline constexpr int InfoNeutralGray = 5;

// Progress scale types.
inline constexpr int InfoScaleType_percent = 0;
inline constexpr int InfoScaleType_secondsticker = 1;
inline constexpr int InfoScaleType_megabytes = 2;

struct InfoElement {
    std::string infoName;
    int infoLevel = 0;
    std::string infoResult;
};

struct OngoingInfoElement {
    std::string infoName;  // empty: no event in progress
    std::uint64_t infoProgress = 0;
    std::uint64_t infoProgressTFull = 0;
    int infoScaleType = 0;
};

// Guarded by statusMutex(). Written by the main sequence task, the refresher and the download
// progress task; read (and a zero full scale replaced by 1) by the panels' draw functions.
extern std::vector<InfoElement> InfoData;
extern std::vector<InfoElement> InfoEvents;
extern OngoingInfoElement OngoingEvent;

// The one lock of the status records. Never held while waiting for a redraw; no other lock
// is taken under it.
std::mutex& statusMutex();

void addInfoData(const std::string& name, const std::string& rez, int level);
void changeInfoData(const std::string& txt, const std::string& newRez, int newLevel);
void addEventData(const std::string& name, std::uint64_t progress, std::uint64_t fullscale, int scale);
void progessEventData(std::uint64_t progress);
void finishEventData(const std::string& rez, int level);

// Queues one full redraw to the UI thread and waits until it has run. Does nothing while no
// requester is installed (before the UI exists, and in tests of the stages).
void requestRedraw();
void setRedrawRequester(std::function<void()> requester);

// The refresher task: every second, advances a seconds-ticker event and redraws. Never returns.
[[noreturn]] void installUIRunner();
// One tick of the refresher after its wait (exposed for tests).
void refresherTick();

// Clears the three records (tests only).
void resetStatusForTest();

}  // namespace vlm
