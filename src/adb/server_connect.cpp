#include "adb/server_connect.h"

#include "adb/server_start.h"

namespace adb::detail {

Result<Connection> connectOrStart(const std::string& exePath, int port) {
    auto first = Connection::open(port);
    if (first) return first;
    // The second attempt is made whatever the start reported: a server may have come up
    // by other means in between.
    auto started = runStartServer(exePath, port);
    auto second = Connection::open(port);
    if (second) return second;
    std::string msg = second.error();
    if (!started) msg += " (starting the server failed: " + started.error() + ")";
    return Error{msg};
}

}  // namespace adb::detail
