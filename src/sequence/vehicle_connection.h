#pragma once
// The middle stretch of the main sequence: from the carried tools to a known vehicle.
#include "sequence/globals.h"

namespace vlm {

// Deploys the adb tools, starts the private server, waits for the head units and their
// consent, and reads the VIN and the head-unit generation, each inside its own event.
// Returns true when the sequence goes on to the correction pass; on the first failure it
// closes the running event with "СБОЙ", shows the fatal banner and returns false.
// The ports are parameters only so that tests can use free ones.
bool RunVehicleConnection(int port = ADB_PORT, int defaultPort = ADB_PORT_DEF);

}  // namespace vlm
