#pragma once
// The first stretch of the main sequence: the checks before the program touches the car.
#include "update/fingerprints.h"

namespace vlm {

// Returns true when the sequence goes on; false after a fatal banner, or after an update
// whose final banner asks for a restart.
bool RunStartupChecks();
// The same against a given update endpoint (tests).
bool RunStartupChecks(const UpdateEndpoint& endpoint);

}  // namespace vlm
