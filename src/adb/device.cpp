// Operations on one unit: its state, shell commands and file writes.
#include <chrono>
#include <ctime>

#include "adb/client.h"
#include "adb/device_state.h"
#include "adb/framing.h"
#include "adb/server_connect.h"
#include "adb/sync_writer.h"

namespace adb {
namespace {

// Opens a connection and switches it to the unit.
Result<detail::Connection> openTransport(const Client& client, const std::string& serial) {
    // Uses the same connect-or-start path as the host queries. The request then binds this
    // connection to the unit with the given serial.
    auto conn = detail::connectOrStart(client.executable(), client.port());
    if (!conn) return Error{conn.error()};
    std::string request = "host:transport:" + serial;
    // The timeout bounds only the transport switch. runCommand clears it afterwards for the
    // command's output.
    if (auto st = conn->setReceiveTimeout(detail::kReplyTimeout); !st) return Error{st.error()};
    if (auto st = detail::sendRequest(*conn, request); !st) return Error{request + ": " + st.error()};
    if (auto st = detail::expectOkay(*conn, request); !st) return Error{st.error()};
    return conn;
}

}  // namespace

Result<DeviceState> Device::state() const {
    // Anything that keeps the request from being answered, and any FAIL (the server
    // refuses it for a unit that has not authorised this computer), means disconnected.
    auto conn = detail::connectOrStart(client_.executable(), client_.port());
    // Unlike the other operations, failing to reach the server is not an error here: it maps to
    // Disconnected.
    if (!conn) return DeviceState::Disconnected;
    std::string request = "host-serial:" + serial_ + ":get-state";
    if (!conn->setReceiveTimeout(detail::kReplyTimeout)) return DeviceState::Disconnected;
    if (!detail::sendRequest(*conn, request)) return DeviceState::Disconnected;
    // The status word is read directly instead of through expectOkay, so that FAIL can be told
    // apart from an unexpected reply.
    auto reply = detail::readStatus(*conn);
    if (!reply || reply->kind == detail::StatusReply::Fail) return DeviceState::Disconnected;
    if (reply->kind != detail::StatusReply::Okay)
        return Error{request + ": unexpected reply \"" + reply->text + "\""};
    auto body = detail::readLengthPrefixed(*conn);
    if (!body) return Error{request + ": " + body.error()};
    return detail::stateFromReply(*body);
}

Result<std::string> Device::runCommand(const std::string& command,
                                       const std::vector<std::string>& args) const {
    // The line is built and validated before any connection is opened, so refused input never
    // reaches the server.
    auto line = buildCommandLine(command, args);
    if (!line) return Error{line.error()};
    auto conn = openTransport(client_, serial_);
    if (!conn) return Error{conn.error()};
    // A command may run and print for as long as it needs.
    if (auto st = conn->setReceiveTimeout(std::chrono::milliseconds{0}); !st) return Error{st.error()};
    std::string request = "shell:" + *line;
    if (auto st = detail::sendRequest(*conn, request); !st) return Error{"shell: " + st.error()};
    // Error messages name only the command word, not the full line with its arguments.
    if (auto st = detail::expectOkay(*conn, "shell:" + command); !st) return Error{st.error()};
    auto out = conn->readToEnd();
    if (!out) return Error{"shell:" + command + ": " + out.error()};
    return out;
}

Result<std::unique_ptr<FileWriter>> Device::openWrite(const std::string& path, std::uint32_t mode,
                                                      std::optional<std::int64_t> mtime) const {
    // The permission bits are written in decimal: mode 0644 gives "/sdcard/x,420".
    std::string target = path + "," + std::to_string(mode & 0777);
    if (path.empty()) return Error{"empty path"};
    // Checked here because the writer never reads the unit's refusal of an oversize argument.
    if (target.size() > detail::kMaxSendArgument) return Error{"path too long: " + path};
    auto conn = openTransport(client_, serial_);
    if (!conn) return Error{conn.error()};
    if (auto st = detail::sendRequest(*conn, "sync:"); !st) return Error{"sync: " + st.error()};
    if (auto st = detail::expectOkay(*conn, "sync:"); !st) return Error{st.error()};
    // The SEND header and the "path,mode" text go out in a single sendAll.
    std::string send = detail::syncHeader("SEND", static_cast<std::uint32_t>(target.size()));
    if (auto st = conn->sendAll(send.data(), send.size(), target.data(), target.size()); !st)
        return Error{"SEND " + path + ": " + st.error()};
    // With no mtime given, the current time is used. The SyncWriter takes over the connection, and
    // the Device keeps none.
    std::int64_t when = mtime ? *mtime : static_cast<std::int64_t>(std::time(nullptr));
    return std::unique_ptr<FileWriter>(std::make_unique<detail::SyncWriter>(std::move(*conn), when));
}

}  // namespace adb
