#pragma once
// What the end-to-end runs against the simulated car share: hu-sim as a process of its own on
// the program's private port, scenario files the tests write, the clean-up of everything a
// run left behind, and a look at the terminal after the program has gone.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {

// A shipped scenario of sim/scenarios, with its "include" made absolute so that the scenario
// can be written anywhere.
nlohmann::json shippedScenario(const std::string& name);
// Writes scenario into folder as name; returns the file's path.
std::string writeScenario(const std::string& folder, const std::string& name, const nlohmann::json& scenario);

// <build>/hu-sim serving scenarioFile on port, recording into recordFile.
class CarProcess {
public:
    // Waits until it listens; while another run holds the port it tries again until the
    // timeout passes. Throws std::runtime_error when it cannot start.
    CarProcess(const std::string& scenarioFile, const std::string& recordFile, int port = 51038,
               std::chrono::milliseconds timeout = std::chrono::seconds(90));
    ~CarProcess();  // stops it
    CarProcess(const CarProcess&) = delete;
    CarProcess& operator=(const CarProcess&) = delete;

    // Every request recorded so far, in order.
    std::vector<nlohmann::json> records() const;
    // Shell commands and pushes as "<last letter of the serial>: <argv joined by spaces>" and
    // "<letter>: push <path> <mode> <sha256>", in order.
    std::vector<std::string> commands() const;
    // True once it has ended (a real server ends on host:kill).
    bool exited(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void stop();

private:
    std::string recordFile_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Ends, by process id, every process whose program file lies under folder: the adb servers
// the program started from its working folder (on the default port, or on the private port
// when no simulator answered there).
void endProcessesStartedFrom(const std::string& folder);
std::vector<pid_t> processesStartedFrom(const std::string& folder);

// Runs the program through a shell that, once the program has ended, writes `stty -a` of the
// same terminal into sttyFile and ends with the program's status.
void recordTerminalStateAfterExit(Options& options, const std::string& sttyFile);
// Empty when the terminal is back to normal after the program: line editing, echo and signal
// keys on (from sttyFile), and the last cursor and screen switches in the program's output
// show the cursor and leave the alternate screen. Otherwise what is wrong.
std::string terminalLeftBroken(const std::string& sttyFile, const std::string& rawOutput);

std::string readFile(const std::string& path);

}  // namespace e2e
