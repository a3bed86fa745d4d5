#include "link/auth_wait.h"

#include <chrono>
#include <string>

#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/banners.h"
#include "ui/status.h"

namespace vlm {

namespace {

constexpr const char* kFrontRow = "Передний экран";
constexpr const char* kRearRow = "Задний экран";
constexpr std::chrono::seconds kPollPause{1};

// Banner state: nobody seen waiting, banner due, banner shown. Only moves forward.
enum { kNoBanner = 0, kBannerDue = 1, kBannerShown = 2 };

adb::Result<adb::DeviceState> unitState(const std::string& sid) {
    if (!adbClient) return adb::Error{"no adb client"};
    return adbClient->device(sid).state();
}

// One query of one unit inside the loop. Returns false on a query error.
bool pollUnit(const std::string& sid, const char* row, bool& settled, int& infoermer) {
    if (sid.empty()) {
        settled = true;
        return true;
    }
    auto state = unitState(sid);
    if (!state) return false;
    switch (*state) {
        case adb::DeviceState::Disconnected:
            // The server refuses the state of a unit that has not accepted this computer yet.
            changeInfoData(row, "АВТОРИЗАЦИЯ", InfoError);
            if (infoermer == kNoBanner) infoermer = kBannerDue;
            break;
        case adb::DeviceState::Online:
            changeInfoData(row, "НА СВЯЗИ", InfoNormal);
            settled = true;
            break;
        case adb::DeviceState::Offline:
        case adb::DeviceState::Unauthorized:
            break;
    }
    return true;
}

// The last look at one unit. Returns 0 or the code to fail with.
int finalCheck(const std::string& sid, const char* row, int errorCode, int notOnlineCode) {
    if (sid.empty()) return 0;
    auto state = unitState(sid);
    if (!state) return errorCode;
    if (*state != adb::DeviceState::Online) {
        changeInfoData(row, "СБОЙ", InfoError);
        return notOnlineCode;
    }
    return 0;
}

}  // namespace

int WaitForAuth() {
    bool isF_ok = false;
    bool isR_ok = false;
    int infoermer = kNoBanner;

    // A unit once online stays settled for the loop; the final check catches one that left.
    while (!(isF_ok && isR_ok)) {
        waitFor(kPollPause);
        if (!pollUnit(f_sid, kFrontRow, isF_ok, infoermer)) {
            gError = 5001;
            return 1;
        }
        if (!pollUnit(r_sid, kRearRow, isR_ok, infoermer)) {
            gError = 5002;
            return 1;
        }
        if (infoermer == kBannerDue) {
            ShowWaitForBanner("Авторизуйте соединение на экране (экранах) автомобиля", InfoWaring);
            infoermer = kBannerShown;
        }
    }

    hideModalPage();

    if (int code = finalCheck(f_sid, kFrontRow, 5003, 5004)) {
        gError = code;
        return 1;
    }
    if (int code = finalCheck(r_sid, kRearRow, 5005, 5006)) {
        gError = code;
        return 1;
    }
    return 0;
}

}  // namespace vlm
