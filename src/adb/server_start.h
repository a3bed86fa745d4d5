#pragma once
// Starts an adb server by running its executable with "-L tcp:localhost:<port> start-server"
// and waiting for that command to exit. The command returns once the server it forked
// listens, or at once when one already runs.
#include <string>

#include "adb/result.h"

namespace adb::detail {

// Runs the executable directly (no shell), its standard streams on /dev/null so that its
// messages cannot reach a terminal the caller draws on. A non-zero exit or a signal is an error.
Status runStartServer(const std::string& exePath, int port);

}  // namespace adb::detail
