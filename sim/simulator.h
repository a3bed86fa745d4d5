#pragma once
// The head-unit simulator: a fake adb server with simulated head units behind it.
//
// It speaks the adb server's host protocol on 127.0.0.1 (host:version, host:kill,
// host:devices, host:devices-l, host-serial:<s>:get-state, the features queries,
// host:transport:<s> / host:tport:serial:<s> / host:tport:any / host:transport-id:<n>),
// and, after a transport switch, the device services "shell:<command line>" and "sync:".
// What the units are, what they print and which faults they show comes from a scenario
// (JSON, described in sim/README.md).
//
// Every request is recorded, in order, as one JSON object:
//   {"time": <seconds since start()>, "serial": "<unit or empty>",
//    "service": "<host service as received, or shell / sync / sync:STAT / sync:SEND>",
//    "command": "<shell command line as received>",        (shell only)
//    "argv": ["..."],                                       (shell only, split as sh would)
//    "unquoted_meta": true,                                 (shell only, when the line holds
//                                                            unquoted ; & | < > ( ) * ? [ ~ { }
//                                                            or #, or $ ` outside '...')
//    "path": "<path>",                                      (sync:STAT only)
//    "push": {"path", "mode", "size", "mtime", "sha256", "md5", "complete"}}  (sync:SEND only)
//    "fault": "<action>"                                    (when an injected fault applied)
// Only the fields that apply are present.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// A file pushed to a unit through the sync service.
struct PushedFile {
    std::string data;
    std::uint32_t mode = 0;   // as sent after the comma (full st_mode from the adb CLI)
    std::uint32_t mtime = 0;  // from DONE
};

class Simulator {
public:
    static constexpr int kDefaultPort = 51038;

    // Throws std::runtime_error when the scenario is malformed. Relative file names in the
    // scenario ("expected_apk") are resolved against baseDir (the current folder when empty).
    explicit Simulator(nlohmann::json scenario, const std::string& baseDir = {});
    // Reads and parses a scenario file; relative names resolve against the file's folder.
    static Simulator fromFile(const std::string& path);

    Simulator(Simulator&&) noexcept;
    Simulator& operator=(Simulator&&) noexcept;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator();  // stops serving

    // Listens on 127.0.0.1:port (0 = any free port) and serves on its own threads.
    // Returns the bound port. Throws std::runtime_error when the port cannot be bound.
    int start(int port = 0);
    // Stops accepting, cuts every open connection and joins the threads. Idempotent.
    void stop();

    // True between start() and stop(), and until host:kill unless kept serving.
    bool serving() const;
    // Blocks until serving() turns false or the timeout passes; returns !serving().
    bool waitStopped(std::chrono::milliseconds timeout) const;

    std::vector<nlohmann::json> records() const;
    bool killed() const;  // host:kill was received
    // Also append each record as one JSON line to this file (created if missing).
    void setRecordFile(const std::string& path);
    // Overrides the scenario's "keep_serving_after_kill".
    void setKeepServingAfterKill(bool keep);

    // What the unit holds at this path after pushes and rm, if anything.
    std::optional<PushedFile> pushedFile(const std::string& serial, const std::string& path) const;
    // The unit's current package list for one user (after installs and uninstalls).
    std::vector<std::string> packages(const std::string& serial, int user) const;
    // Permissions granted through "pm grant" so far for one package and user.
    std::vector<std::string> granted(const std::string& serial, int user,
                                     const std::string& package) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
