#pragma once
// The target screens of the correction pass (one Android user on one head unit) and the
// device check that every stage talking to a head unit starts with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adb/client.h"

namespace vlm {

inline constexpr int fUID = 0;              // the driver's screen
inline constexpr int pUID = 21473;          // the passenger's screen
inline constexpr int rearUltraUID = 6174;   // the rear screen of a restyled car

struct ECUandUserAddr {
    std::string sid;     // serial of the head unit that carries the screen
    int uid = 0;         // Android user of the screen on that unit
    std::string letter;  // "F" driver's, "P" passenger's, "R" rear
};

// One list of package ids per target screen, in the order of the targets.
using PackageLists = std::vector<std::vector<std::string>>;

// The target screens of the connected car, from f_sid, r_sid, isRestyle and isRestWithoutRear.
std::vector<ECUandUserAddr> buildTargetList();

// Asks the head unit of addr for its state through a fresh handle. Returns 0 with device set
// when it is online; 1 with gError = requestFailedCode when the state cannot be queried, or
// notOnlineCode when the unit is in any other state.
int checkTargetDevice(const ECUandUserAddr& addr, std::int64_t requestFailedCode,
                      std::int64_t notOnlineCode, std::optional<adb::Device>& device);

}  // namespace vlm
