#pragma once
// The maker's launcher in its place: misplaced copies removed, stock launchers disabled.
#include <vector>

#include "correction/targets.h"

namespace vlm {

// Uninstalls the maker's launcher from the passenger's user, and from the rear user of a
// restyled car, wherever the inventory lists it (one event each). Then, when
// isVLMlaucherInstalled, disables "com.lixiang.psglauncher" (and on a restyled car
// "com.lixiang.newlauncher") for user 0 of every screen that lists the maker's launcher.
// Returns 0; 1 (17001, 17002, 18001, 18002) unit not reachable; 2 (17003, 18003, 18004)
// command failed.
int CleanUpLaunchers(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList);

}  // namespace vlm
