// Client creation and the host services: version, kill, start, device listing.
#include "adb/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adb/devices_list.h"
#include "adb/framing.h"
#include "adb/server_connect.h"
#include "adb/server_start.h"

namespace adb {
namespace {

// One request, one length-prefixed answer, on a connection of its own.
Result<std::string> hostQuery(const std::string& exe, int port, const std::string& request) {
    // Each step prefixes its error with the request name, so a failure reads like "host:version:
    // ...".
    auto conn = detail::connectOrStart(exe, port);
    if (!conn) return Error{conn.error()};
    // The receive timeout bounds the waits for both the status word and the body, so a stalled
    // server becomes an error instead of a hang.
    if (auto st = conn->setReceiveTimeout(detail::kReplyTimeout); !st) return Error{st.error()};
    if (auto st = detail::sendRequest(*conn, request); !st) return Error{request + ": " + st.error()};
    if (auto st = detail::expectOkay(*conn, request); !st) return Error{st.error()};
    auto body = detail::readLengthPrefixed(*conn);
    if (!body) return Error{request + ": " + body.error()};
    return body;
}

}  // namespace

Result<Client> Client::create(std::string exePath, int port) {
    struct stat st{};
    // Checks run in order: empty path, stat, regular file, executable, then a port in 1..65535.
    // The first failure is the one reported.
    if (exePath.empty()) return Error{"no adb executable given"};
    if (::stat(exePath.c_str(), &st) != 0)
        return Error{"cannot use " + exePath + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return Error{exePath + " is not a regular file"};
    // access tests execute permission for the process's real user and group IDs.
    if (::access(exePath.c_str(), X_OK) != 0) return Error{exePath + " is not executable"};
    if (port <= 0 || port > 65535) return Error{"invalid port " + std::to_string(port)};
    return Client(std::move(exePath), port);
}

Result<int> Client::serverVersion() const {
    auto body = hostQuery(exe_, port_, "host:version");
    if (!body) return Error{body.error()};
    // The limit of seven hex digits keeps the value below 0x10000000, so the cast to int cannot
    // overflow. For example, "0029" gives 41.
    if (body->empty() || body->size() > 7 ||
        body->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return Error{"host:version: malformed version \"" + *body + "\""};
    return static_cast<int>(std::stoul(*body, nullptr, 16));
}

Status Client::killServer() const {
    auto conn = detail::connectOrStart(exe_, port_);
    if (!conn) return Error{conn.error()};
    // The server exits on its own; its answer is of no use.
    if (auto st = detail::sendRequest(*conn, "host:kill"); !st) return Error{"host:kill: " + st.error()};
    return okStatus();
}

Status Client::startServer() const { return detail::runStartServer(exe_, port_); }

Result<std::vector<DeviceInfo>> Client::listDevices() const {
    auto body = hostQuery(exe_, port_, "host:devices-l");
    if (!body) return Error{body.error()};
    return detail::parseDevicesList(*body);
}

Device Client::device(std::string serial) const { return Device(*this, std::move(serial)); }

}  // namespace adb
