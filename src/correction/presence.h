#pragma once
// The check that the maker's store and support apps are where they are required. Works on
// the inventory only; sends nothing to the car.
#include <vector>

#include "correction/targets.h"

namespace vlm {

// One row per target screen ("Экран <label>: <state>", OK or WARN); sets
// isVLMlaucherInstalled when the maker's launcher is on the driver's screen or on the rear
// unit of a classic car. Returns 5 with gError 10101 when a required app is missing on
// the driver's screen (either car) or the rear screen of a classic car; otherwise adds
// the row "VLM Launcher" and returns 0.
int CheckVLMPresence(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList);

}  // namespace vlm
