#pragma once
// The permission grant of one package recognised as the maker's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adb/client.h"
#include "correction/targets.h"

namespace vlm {

// Force-stops pName unless it is in doNotStopList, waits 3 s, grants every permission it
// requests (read from dump, its "dumpsys package" text) and, for the support app on user 0
// of a classic car, reinstalls it (screenPackages is the screen's inventory). Ends by
// finishing its event with "OK" and restarting the pass event at progess.
// Returns 0; 2 with gError 10020 when a grant command fails; or the reinstallation's result.
int GrantPermissions(const std::string& pName, const ECUandUserAddr& addr,
                     const std::vector<std::string>& screenPackages, const adb::Device& device,
                     std::string_view dump, std::uint64_t progess);

}  // namespace vlm
