#pragma once
// What the correction tests share: a simulated car on a free port with adbClient bound to
// it, a virtual clock that records the waits, and a record of what each redraw showed.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/simulator.h"
#include "ui/status.h"

namespace corrtest {

inline constexpr const char* kFront = "HU8155A0001f";
inline constexpr const char* kRear = "HU8155A0002r";
inline constexpr const char* kMasterSignature = "3f8bc21a";

// A car with these units; package data for the maker's apps signed like the store app,
// every other package signed differently, and the plain development package as the one
// the installer accepts.
nlohmann::json scenario(nlohmann::json units);
// A unit online on USB with these users: {user id, package ids}.
nlohmann::json unit(const std::string& serial, const std::vector<std::pair<int, std::vector<std::string>>>& users);

// What one redraw showed: the running event, its progress and the row "Обработано".
struct Frame {
    std::string event;
    std::uint64_t progress = 0;
    std::string processed;
};

class SimCar {
public:
    // Resets the globals and the status records, starts the simulator, binds adbClient to
    // it (through an executable that cannot start a server) and installs the virtual clock
    // and the redraw recorder.
    explicit SimCar(const nlohmann::json& scenario);
    ~SimCar();

    sim::Simulator& sim() { return *sim_; }
    // Shell commands and pushes in order, as "<unit letter>: <argv joined by spaces>" and
    // "<unit letter>: push <path> <mode>".
    std::vector<std::string> commands() const;
    std::vector<std::chrono::milliseconds> waits() const;
    std::vector<Frame> frames() const;

private:
    struct Recorder;
    std::unique_ptr<sim::Simulator> sim_;
    std::shared_ptr<Recorder> recorder_;
};

// The finished events and the information rows as "name = result".
std::vector<std::string> events();
std::vector<std::string> rows();

}  // namespace corrtest
