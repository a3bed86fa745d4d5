/*
 * Maps a get-state reply to a DeviceState. The four known replies each give their state, and any
 * other text becomes an error that quotes it.
 */
#include "adb/device_state.h"

#include <string>

namespace adb::detail {

Result<DeviceState> stateFromReply(std::string_view reply) {
    if (reply == "device") return DeviceState::Online;
    if (reply == "offline") return DeviceState::Offline;
    if (reply == "unauthorized") return DeviceState::Unauthorized;
    if (reply.empty()) return DeviceState::Disconnected;
    return Error{"unknown device state \"" + std::string(reply) + "\""};
}

}  // namespace adb::detail
