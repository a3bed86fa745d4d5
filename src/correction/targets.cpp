#include "correction/targets.h"

#include "sequence/globals.h"

namespace vlm {

std::vector<ECUandUserAddr> buildTargetList() {
    std::vector<ECUandUserAddr> addrs;
    if (isRestyle) {
        // Every screen of a restyled car is a user of the one front unit.
        addrs.push_back({f_sid, fUID, "F"});
        addrs.push_back({f_sid, pUID, "P"});
        if (!isRestWithoutRear) addrs.push_back({f_sid, rearUltraUID, "R"});
        return addrs;
    }
    if (!f_sid.empty()) {
        addrs.push_back({f_sid, fUID, "F"});
        addrs.push_back({f_sid, pUID, "P"});
    }
    if (!r_sid.empty()) addrs.push_back({r_sid, fUID, "R"});
    return addrs;
}

int checkTargetDevice(const ECUandUserAddr& addr, std::int64_t requestFailedCode,
                      std::int64_t notOnlineCode, std::optional<adb::Device>& device) {
    device.reset();
    if (!adbClient) {
        gError = requestFailedCode;
        return 1;
    }
    adb::Device handle = adbClient->device(addr.sid);
    const auto state = handle.state();
    if (!state) {
        gError = requestFailedCode;
        return 1;
    }
    if (*state != adb::DeviceState::Online) {
        gError = notOnlineCode;
        return 1;
    }
    device.emplace(std::move(handle));
    return 0;
}

}  // namespace vlm
