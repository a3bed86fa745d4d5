#pragma once
// The meaning of a get-state answer.
#include <string_view>

#include "adb/client.h"
#include "adb/result.h"

namespace adb::detail {

// "device", "offline", "unauthorized" and "" give the four states; any other text is an error.
Result<DeviceState> stateFromReply(std::string_view reply);

}  // namespace adb::detail
