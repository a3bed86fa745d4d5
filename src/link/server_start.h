#pragma once
// Start of the private adb server that every later stage talks to.
#include <utility>

#include "sequence/globals.h"

namespace vlm {

// Stops whatever adb server answers on defaultPort, then brings up our own on port from the
// adb executable in the working folder and publishes its client in adbClient. Returns the
// server version and a failure flag (0 success, 1 failure with gError 3001 or 3003).
// The ports are parameters only so that tests can use free ones.
std::pair<int, int> ADBStart(int port = ADB_PORT, int defaultPort = ADB_PORT_DEF);

}  // namespace vlm
