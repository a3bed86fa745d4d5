#pragma once
// Client of an adb server's host protocol over TCP on 127.0.0.1. Every operation opens its
// own connection; when none can be made, the client starts the server from its executable
// and connects once more.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adb/result.h"

namespace adb {

enum class DeviceState { Online, Offline, Unauthorized, Disconnected };

struct DeviceInfo {
    std::string serial;
    std::string usb;  // value of the "usb:" attribute, empty when the listing has none
};

// Writes one file on a unit through the sync service. Closing sends DONE and closes the
// connection without reading the unit's verdict.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual Status write(const void* data, std::size_t size) = 0;
    virtual Status close() = 0;
};

class Device;

class Client {
public:
    // Fails unless exePath is an existing regular file that the user may execute.
    static Result<Client> create(std::string exePath, int port);

    Result<int> serverVersion() const;          // "host:version", hex reply ("0029" -> 41)
    Status killServer() const;                  // "host:kill", no reply read
    Status startServer() const;                 // exe -L tcp:localhost:<port> start-server
    Result<std::vector<DeviceInfo>> listDevices() const;  // "host:devices-l"
    Device device(std::string serial) const;

    const std::string& executable() const { return exe_; }
    int port() const { return port_; }

private:
    Client(std::string exe, int port) : exe_(std::move(exe)), port_(port) {}
    std::string exe_;
    int port_ = 0;
};

class Device {
public:
    Device(Client client, std::string serial) : client_(std::move(client)), serial_(std::move(serial)) {}

    // "device"/"offline"/"unauthorized"/"" map to the four states; a refused connection or a
    // FAIL answer gives Disconnected without error; any other reply is an error.
    Result<DeviceState> state() const;

    // Runs "shell:<command line>" after switching the connection to the unit; returns all
    // output until the unit closes. Arguments outside a plain safe set are single-quoted.
    Result<std::string> runCommand(const std::string& command, const std::vector<std::string>& args) const;

    // Opens path for writing through "sync:" (SEND "path,mode" with the permission bits,
    // mode & 0777, in decimal); DATA chunks of at most 64 KiB. mtime in Unix seconds; now
    // when absent. A SEND argument over 1024 bytes is refused here, since the unit's refusal
    // would never be read.
    Result<std::unique_ptr<FileWriter>> openWrite(const std::string& path, std::uint32_t mode,
                                                  std::optional<std::int64_t> mtime = std::nullopt) const;

    const std::string& serial() const { return serial_; }

private:
    Client client_;
    std::string serial_;
};

// The shell command line that runCommand sends: word and arguments joined by single
// spaces; an argument holding anything outside [A-Za-z0-9_@%+=:,./-] is single-quoted, an
// embedded single quote written as '\''; an empty argument stays empty. The word itself is
// the caller's own text and goes out as given. A blank word, an argument holding a double
// quote, and a NUL byte anywhere (it would cut the line short on the unit) are refused.
Result<std::string> buildCommandLine(const std::string& command, const std::vector<std::string>& args);

}  // namespace adb
