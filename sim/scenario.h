#pragma once
// The simulated car as a scenario file describes it, plus what changes while it is served
// (state position, grants, installs, pushed files). Loading checks the whole file up front so
// that a typo fails at start, not halfway through a test.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator.h"

namespace sim {

struct Permission {
    std::string name;
    bool restricted = false;
};

// What "dumpsys package <id>" shows about one package.
struct PackageInfo {
    std::optional<std::string> dumpsys;  // verbatim text; replaces the generated dump
    std::string signature;               // the certificate text between the brackets
    std::vector<Permission> requested;
    std::vector<std::string> installPermissions;
    std::string versionName = "1.0";
    long versionCode = 1;
};

struct User {
    int id = 0;
    std::string name;
    std::string flags;  // hex, as pm prints them
    bool running = true;
    std::vector<std::string> packages;  // in the order pm lists them
};

struct Unit {
    std::string serial;
    std::optional<std::string> usb;  // none for a unit not on USB
    std::string product, model, device;
    std::vector<std::string> states;  // device, offline, unauthorized, recovery, absent
    int appearFromListing = 1;        // listed from the Nth devices listing on
    std::map<std::string, std::string> properties;
    std::vector<User> users;
    std::map<std::string, PackageInfo> packageInfo;  // overrides of the shared table
    std::string expectedApk;  // resolved path; empty = any pushed file installs

    // Live state.
    std::size_t statePos = 0;
    bool appeared = false;
    int transportId = 0;
    std::map<std::string, PushedFile> files;
    std::map<std::pair<int, std::string>, std::vector<std::string>> grants;
    std::set<std::pair<int, std::string>> disabled;
};

// One injected fault or canned reply.
struct FaultRule {
    std::string serial;                // empty = any unit
    std::vector<std::string> command;  // argv prefix to match (shell)
    std::string service;               // service prefix to match (host services, "sync")
    std::string action;                // fail, close, reply, slow, hang, reject
    std::string message;               // fail / reject text
    std::string output;                // reply text
    int delayMs = 0;                   // slow
    int times = -1;                    // how often it applies; -1 = always
};

struct Scenario {
    int version = 41;
    bool keepServingAfterKill = false;
    std::vector<std::string> features;
    std::vector<Unit> units;  // sorted by serial, as the server lists them
    std::map<std::string, PackageInfo> packageInfo;
    PackageInfo defaultPackage;
    std::vector<FaultRule> faults;

    Unit* findUnit(const std::string& serial);
    const Unit* findUnit(const std::string& serial) const;
    // The package data a unit shows for an id: its override, the shared entry, else the default.
    const PackageInfo& infoFor(const Unit& unit, const std::string& id) const;
};

// Throws std::runtime_error naming the offending key.
Scenario loadScenario(const nlohmann::json& j, const std::string& baseDir);

}  // namespace sim
