#pragma once
// What the link stage tests share: a simulated car on a free port with adbClient bound to it,
// a virtual clock that records every wait, and readers of the status records.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/simulator.h"
#include "ui/status.h"

namespace linktest {

// A unit as the scenarios write it: USB path "1-<n>", product, model and device (so that a
// line without the USB path still has four fields), online unless states say otherwise.
nlohmann::json unit(const std::string& serial, nlohmann::json extra = nlohmann::json::object());
// A scenario with these units.
nlohmann::json scenario(nlohmann::json units, nlohmann::json extra = nlohmann::json::object());

// Free TCP port on 127.0.0.1 (bound and released).
int freePort();

class VirtualClock {
public:
    VirtualClock();   // installs itself as the sleep function
    ~VirtualClock();  // restores real time
    std::vector<std::chrono::milliseconds> waits() const;
    std::chrono::milliseconds total() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Resets the globals and status records, starts the simulator and binds adbClient to it
// through an executable that cannot start a server, so a lost simulator shows as a failure.
class SimCar {
public:
    explicit SimCar(const nlohmann::json& scenario);
    ~SimCar();
    sim::Simulator& sim() { return *sim_; }
    int port() const { return port_; }
    // Requests received whose service begins with prefix (optionally for one unit).
    int count(const std::string& servicePrefix, const std::string& serial = {}) const;
    std::vector<nlohmann::json> shells(const std::string& serial) const;

private:
    std::unique_ptr<sim::Simulator> sim_;
    int port_ = 0;
};

// Every information row with this name, in order.
std::vector<vlm::InfoElement> rows(const std::string& name);
// The one row with this name; fails the test when there is not exactly one.
std::optional<vlm::InfoElement> row(const std::string& name);
std::vector<vlm::InfoElement> events();
vlm::OngoingInfoElement ongoing();

}  // namespace linktest
