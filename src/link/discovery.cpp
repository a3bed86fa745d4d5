#include "link/discovery.h"

#include <chrono>
#include <string>
#include <vector>

#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {

namespace {

constexpr const char* kFrontRow = "Передний экран";
constexpr const char* kRearRow = "Задний экран";
constexpr std::chrono::seconds kPollPause{2};
constexpr int kGraceFirst = 3;  // polls a lone unit waits for its partner
constexpr int kGraceAfterEmpty = 5;

std::vector<adb::DeviceInfo> listedDevices() {
    if (!adbClient) return {};
    auto listing = adbClient->listDevices();
    if (!listing) return {};  // a failed listing is no device
    return std::move(listing).value();
}

void showUnitRow(const char* row, const std::string& sid) {
    if (sid.empty()) {
        changeInfoData(row, "НЕТ", InfoNeutralGray);
    } else {
        changeInfoData(row, "ПОДКЛЮЧЕНИЕ", InfoWaring);
    }
}

}  // namespace

int WaitForTelematics() {
    addInfoData(kFrontRow, "НЕТ", InfoNeutralGray);
    addInfoData(kRearRow, "НЕТ", InfoNeutralGray);

    f_sid.clear();
    r_sid.clear();
    int waitCount = kGraceFirst;

    for (;;) {
        waitFor(kPollPause);

        // On Windows every listed device counts; elsewhere only those on USB (a unit reached
        // over the network is not the car).
        const bool countAll = HostOS == "Windows x64";
        for (const auto& dev : listedDevices()) {
            if (!countAll && dev.usb.empty()) continue;
            if (dev.serial.empty()) continue;
            // A found unit stays found even if a later listing omits it.
            switch (dev.serial.back()) {
                case 'f': f_sid = dev.serial; break;
                case 'r': r_sid = dev.serial; break;
                default: break;
            }
        }

        if (f_sid.empty() && r_sid.empty()) {
            waitCount = kGraceAfterEmpty;
        } else if (!f_sid.empty() && !r_sid.empty()) {
            break;
        } else {
            if (waitCount == 1) break;
            --waitCount;
        }

        showUnitRow(kFrontRow, f_sid);
        showUnitRow(kRearRow, r_sid);
    }

    finishEventData("OK", InfoNormal);
    return 0;
}

}  // namespace vlm
