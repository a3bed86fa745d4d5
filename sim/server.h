#pragma once
// Inside of Simulator: the listening socket, one thread per client connection, the scenario
// model guarded by one lock, and the request record.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario.h"
#include "simulator.h"
#include "wire.h"

namespace sim {

struct Simulator::Impl {
    explicit Impl(Scenario s) : scenario(std::move(s)), keepServing(scenario.keepServingAfterKill) {}

    // --- model (scenario + live state) ---
    mutable std::mutex modelMutex;
    Scenario scenario;
    int listings = 0;  // devices listings answered so far
    std::atomic<bool> keepServing;

    // --- records ---
    mutable std::mutex recordMutex;
    std::vector<nlohmann::json> recordList;
    std::ofstream recordFile;
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

    // --- serving ---
    int listenFd = -1;
    int wakeFd = -1;  // eventfd that wakes the accept loop
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> killedFlag{false};
    mutable std::mutex stateMutex;  // guards servingFlag, connections
    mutable std::condition_variable stateCv;
    bool servingFlag = false;
    struct Connection {
        int fd = -1;
        std::thread thread;
        bool done = false;
    };
    std::map<int, Connection> connections;
    int nextConnection = 0;

    void acceptLoop();
    void reapFinished();
    void beginShutdown();  // stop accepting and cut connections (host:kill, stop())
    // Sleeps up to ms, returning early when the server stops.
    void pause(int ms);

    void record(nlohmann::json r);
    // The first rule that matches, its use counted; empty when none.
    std::optional<FaultRule> takeFault(const std::string& serial, const std::string& request,
                                       const std::vector<std::string>* argv);

    // Per connection.
    void serveConnection(int fd);
    // Returns the unit serial when the connection switched to a unit, else empty.
    std::optional<std::string> serveHost(Wire& w, const std::string& request);
    void serveDevice(Wire& w, const std::string& serial, const std::string& request);
    void serveShell(Wire& w, const std::string& serial, const std::string& command);
    void serveSync(Wire& w, const std::string& serial, std::optional<FaultRule> fault);

    // Applies a fault that ends the request before the normal answer. Returns true when the
    // request is finished (fail, close, hang, reply); slow only pauses and returns false.
    bool applyFault(Wire& w, const FaultRule& f, bool rawReply);
};

}  // namespace sim
