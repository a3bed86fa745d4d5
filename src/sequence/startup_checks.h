#pragma once
// The first stretch of the main sequence: the checks before the program touches the car.

namespace vlm {

// Returns true when the sequence goes on; false after a fatal banner.
bool RunStartupChecks();

}  // namespace vlm
