#pragma once
// Reads the text of "host:devices-l": one line per device, the serial first, the state
// next, then attributes written key:value.
#include <string_view>
#include <vector>

#include "adb/client.h"
#include "adb/result.h"

namespace adb::detail {

// Per line, the serial (first whitespace-separated field) and the value of the "usb"
// attribute (empty when absent). Attributes are the fields from the third on that hold a
// colon: the key runs to the first colon, the value from there to the next colon. A line
// with fewer than four fields fails the whole listing; empty lines are skipped.
Result<std::vector<DeviceInfo>> parseDevicesList(std::string_view text);

}  // namespace adb::detail
