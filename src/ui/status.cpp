/*
 * Holds the three status records the panels draw and the operations that change them. Each
 * operation locks statusMutex(), edits the records and releases the lock, and only then calls
 * requestRedraw, so the lock is never held while a redraw runs. requestRedraw copies the installed
 * requester under its own mutex and calls the copy outside that mutex, so setRedrawRequester can
 * swap it in the meantime. changeInfoData is the one operation that edits without asking for a
 * redraw.
 */
#include "ui/status.h"

#include <chrono>

#include "sequence/clock.h"

namespace vlm {

std::vector<InfoElement> InfoData;
std::vector<InfoElement> InfoEvents;
OngoingInfoElement OngoingEvent;

namespace {

std::mutex gRequesterMutex;
std::function<void()> gRedrawRequester;

}  // namespace

std::mutex& statusMutex() {
    static std::mutex m;
    return m;
}

void requestRedraw() {
    std::function<void()> requester;
    {
        std::lock_guard lock(gRequesterMutex);
        requester = gRedrawRequester;
    }
    if (requester) requester();
}

void setRedrawRequester(std::function<void()> requester) {
    std::lock_guard lock(gRequesterMutex);
    gRedrawRequester = std::move(requester);
}

void addInfoData(const std::string& name, const std::string& rez, int level) {
    {
        std::lock_guard lock(statusMutex());
        InfoData.push_back(InfoElement{name, level, rez});
    }
    requestRedraw();
}

void changeInfoData(const std::string& txt, const std::string& newRez, int newLevel) {
    std::lock_guard lock(statusMutex());
    // Every row whose name equals txt is updated, so duplicate names all change. When no row
    // matches, nothing changes.
    for (auto& row : InfoData) {
        if (row.infoName == txt) {
            row.infoResult = newRez;
            row.infoLevel = newLevel;
        }
    }
}

void addEventData(const std::string& name, std::uint64_t progress, std::uint64_t fullscale, int scale) {
    {
        std::lock_guard lock(statusMutex());
        OngoingEvent.infoName = name;
        OngoingEvent.infoProgress = progress;
        OngoingEvent.infoProgressTFull = fullscale;
        OngoingEvent.infoScaleType = scale;
    }
    requestRedraw();
}

void progessEventData(std::uint64_t progress) {
    {
        std::lock_guard lock(statusMutex());
        OngoingEvent.infoProgress = progress;
    }
    requestRedraw();
}

void finishEventData(const std::string& rez, int level) {
    {
        std::lock_guard lock(statusMutex());
        // The finished event goes into the list under the ongoing event's name. Clearing that name
        // marks that no event is in progress, while its progress, full scale and scale type stay
        // as they were.
        InfoEvents.push_back(InfoElement{OngoingEvent.infoName, level, rez});
        OngoingEvent.infoName.clear();
    }
    requestRedraw();
}

void refresherTick() {
    {
        std::lock_guard lock(statusMutex());
        // Only a seconds-ticker event advances, by one per tick; events on other scales still get
        // a redraw each second.
        if (OngoingEvent.infoScaleType == InfoScaleType_secondsticker) ++OngoingEvent.infoProgress;
    }
    requestRedraw();
}

void installUIRunner() {
    for (;;) {
        waitFor(std::chrono::seconds(1));
        refresherTick();
    }
}

void resetStatusForTest() {
    std::lock_guard lock(statusMutex());
    InfoData.clear();
    InfoEvents.clear();
    OngoingEvent = OngoingInfoElement{};
}

}  // namespace vlm
