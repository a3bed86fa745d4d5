#pragma once
// Which vehicle and which head-unit generation the tool is connected to.
#include <string>

namespace vlm {

// Reads the VIN of unit sid and accepts it when it begins with "LW" or "HLX". Opens its own
// event and leaves it running. Returns 0 (VIN set, row "VIN" added), 1 unit not reachable or
// not online, 2 command failed, 4 VIN refused; gError 9001..9004.
int GetCarVINNumer(const std::string& sid);

// Reads the product name of unit sid ("HU_SS3..." restyled, other "HU_SS..." classic) and
// counts its Android users to learn whether a rear screen exists. Opens its own event and
// closes it on success. Returns 0, 1 unit not reachable or not online, 2 command failed,
// 4 unknown product; gError 9001, 9002, 9003, 9040, 9041.
int GetCarECUType(const std::string& sid);

// The number of user records in the text of "pm list users": the white-space separated
// fields that begin with "UserInfo{".
int countUsers(const std::string& listing);

}  // namespace vlm
