/*
 * Loads a scenario from JSON into a Scenario. Include files are merged first; then each section is
 * checked strictly and parsed into units, users, package info and fault rules. A malformed value
 * throws runtime_error naming the path of the offending key. Package info is layered: a built-in
 * default, then default_package, then top-level and per-unit package_info entries, each built on
 * that default. infoFor looks in the unit's table first, then the scenario's table, then the
 * default. Units get transport ids in file order and are then sorted by serial.
 */
#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include "shell_words.h"

namespace sim {

using nlohmann::json;

namespace {

// Every error carries the "scenario:" prefix and a path; for example, "scenario: units[0].serial:
// must hold no blanks".
[[noreturn]] void bad(const std::string& where, const std::string& what) {
    throw std::runtime_error("scenario: " + where + ": " + what);
}

// Rejects keys the format does not know, so that a misspelt key is not silently ignored.
void onlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    // A non-object is rejected here, so every onlyKeys call also checks that the value is an
    // object.
    if (!j.is_object()) bad(where, "must be an object");
    for (const auto& item : j.items()) {
        const std::string& k = item.key();
        // These three keys are accepted everywhere as annotations. Where "name" is also a real
        // key, as for users, it is still read normally.
        if (k == "comment" || k == "description" || k == "name") continue;
        if (std::none_of(keys.begin(), keys.end(), [&](const char* known) { return k == known; }))
            bad(where, "unknown key \"" + k + "\"");
    }
}

std::string str(const json& j, const char* key, const std::string& where, std::string dflt = {}) {
    // A missing key gives the default; a key that is present but not a string, null included, is
    // an error.
    if (!j.contains(key)) return dflt;
    if (!j[key].is_string()) bad(where + "." + key, "must be a string");
    return j[key].get<std::string>();
}

long integer(const json& j, const char* key, const std::string& where, long dflt, long min) {
    if (!j.contains(key)) return dflt;
    if (!j[key].is_number_integer()) bad(where + "." + key, "must be an integer");
    const long v = j[key].get<long>();
    // The lower bound is inclusive; for example, min -1 lets times be -1.
    if (v < min) bad(where + "." + key, "must be at least " + std::to_string(min));
    return v;
}

bool boolean(const json& j, const char* key, const std::string& where, bool dflt) {
    if (!j.contains(key)) return dflt;
    if (!j[key].is_boolean()) bad(where + "." + key, "must be true or false");
    return j[key].get<bool>();
}

std::vector<std::string> strings(const json& j, const std::string& where) {
    if (!j.is_array()) bad(where, "must be an array of strings");
    std::vector<std::string> out;
    for (const auto& e : j) {
        if (!e.is_string()) bad(where, "must be an array of strings");
        out.push_back(e.get<std::string>());
    }
    return out;
}

PackageInfo parsePackage(const json& j, const std::string& where, const PackageInfo& base) {
    onlyKeys(j, where,
             {"signature", "permissions", "install_permissions", "version_name", "version_code",
              "dumpsys"});
    // Starts from base, so any field the entry leaves out is inherited from base.
    PackageInfo p = base;
    if (j.contains("dumpsys")) p.dumpsys = str(j, "dumpsys", where);
    p.signature = str(j, "signature", where, p.signature);
    p.versionName = str(j, "version_name", where, p.versionName);
    p.versionCode = integer(j, "version_code", where, p.versionCode, 0);
    if (j.contains("permissions")) {
        // A given permissions list replaces the inherited one rather than extending it.
        p.requested.clear();
        if (!j["permissions"].is_array()) bad(where + ".permissions", "must be an array");
        for (const auto& e : j["permissions"]) {
            // A plain string is a non-restricted permission; an object must give a name and may
            // set restricted.
            if (e.is_string()) {
                p.requested.push_back({e.get<std::string>(), false});
            } else {
                const std::string w = where + ".permissions[]";
                onlyKeys(e, w, {"name", "restricted"});
                if (!e.contains("name")) bad(w, "needs \"name\"");
                p.requested.push_back({str(e, "name", w), boolean(e, "restricted", w, false)});
            }
        }
    }
    if (j.contains("install_permissions"))
        p.installPermissions = strings(j["install_permissions"], where + ".install_permissions");
    return p;
}

std::map<std::string, PackageInfo> parsePackageTable(const json& j, const std::string& where,
                                                     const PackageInfo& base) {
    if (!j.is_object()) bad(where, "must be an object keyed by package id");
    std::map<std::string, PackageInfo> out;
    for (const auto& item : j.items())
        out[item.key()] = parsePackage(item.value(), where + "." + item.key(), base);
    return out;
}

std::string resolvePath(const std::string& p, const std::string& baseDir) {
    // Empty or absolute paths, and any path when there is no base directory, are returned
    // unchanged. Otherwise the path is joined to the base and normalised; for example,
    // "../app.apk" under base "scen" becomes "app.apk".
    if (p.empty() || p.front() == '/' || baseDir.empty()) return p;
    return (std::filesystem::path(baseDir) / p).lexically_normal().string();
}

const std::vector<std::string> kStates = {"device", "offline", "unauthorized", "recovery",
                                          "absent"};
const std::vector<std::string> kActions = {"fail", "close", "reply", "slow", "hang", "reject"};

User parseUser(const json& j, const std::string& where,
               const std::map<std::string, std::vector<std::string>>& groups) {
    onlyKeys(j, where, {"id", "name", "flags", "running", "packages", "filler"});
    // The id is required and must be at least 0.
    if (!j.contains("id")) bad(where, "needs \"id\"");
    User u;
    u.id = static_cast<int>(integer(j, "id", where, 0, 0));
    // The default name and flags depend on whether this is user 0.
    u.name = str(j, "name", where, u.id == 0 ? "Owner" : "User" + std::to_string(u.id));
    u.flags = str(j, "flags", where, u.id == 0 ? "c13" : "410");
    u.running = boolean(j, "running", where, true);
    if (j.contains("packages")) {
        for (const std::string& p : strings(j["packages"], where + ".packages")) {
            // An "@name" entry expands to that group's ids, in order, at its position in the list.
            // Duplicates are kept, and an unknown group is an error.
            if (!p.empty() && p.front() == '@') {
                auto g = groups.find(p.substr(1));
                if (g == groups.end()) bad(where + ".packages", "no package group \"" + p + "\"");
                u.packages.insert(u.packages.end(), g->second.begin(), g->second.end());
            } else {
                u.packages.push_back(p);
            }
        }
    }
    if (j.contains("filler")) {
        const json& f = j["filler"];
        const std::string w = where + ".filler";
        onlyKeys(f, w, {"count", "prefix"});
        const long count = integer(f, "count", w, 0, 0);
        const std::string prefix = str(f, "prefix", w, "com.example.app");
        // Filler ids come after the listed packages and are numbered from 1, with at least three
        // digits. For example, count 2 adds "com.example.app001" and "com.example.app002", and
        // number 1000 prints as "1000".
        for (long i = 1; i <= count; ++i) {
            char num[24];
            std::snprintf(num, sizeof num, "%03ld", i);
            u.packages.push_back(prefix + num);
        }
    }
    return u;
}

Unit parseUnit(const json& j, const std::string& where,
               const std::map<std::string, std::vector<std::string>>& groups,
               const PackageInfo& defaultPackage, const std::string& expectedApk,
               const std::string& baseDir) {
    onlyKeys(j, where,
             {"serial", "usb", "product", "model", "device", "states", "appear_from_listing",
              "properties", "users", "package_info", "expected_apk"});
    Unit u;
    u.serial = str(j, "serial", where);
    // Serials are printed as tab- or space-separated fields in device listings, so they must hold
    // no blanks.
    if (u.serial.empty()) bad(where, "needs a non-empty \"serial\"");
    if (u.serial.find_first_of(" \t\n") != std::string::npos)
        bad(where + ".serial", "must hold no blanks");
    // An explicit null usb leaves the unit without a usb path.
    if (j.contains("usb") && !j["usb"].is_null()) u.usb = str(j, "usb", where);
    u.product = str(j, "product", where);
    u.model = str(j, "model", where);
    u.device = str(j, "device", where);
    // With no states given, the unit is always "device". An empty list is rejected because the
    // server reads the last state when the sequence runs out.
    u.states = j.contains("states") ? strings(j["states"], where + ".states")
                                    : std::vector<std::string>{"device"};
    if (u.states.empty()) bad(where + ".states", "must not be empty");
    for (const std::string& s : u.states)
        if (std::find(kStates.begin(), kStates.end(), s) == kStates.end())
            bad(where + ".states", "unknown state \"" + s + "\"");
    u.appearFromListing = static_cast<int>(integer(j, "appear_from_listing", where, 1, 1));
    // Only units with appear_from_listing 1 are visible from the start; the others wait for that
    // many device listings.
    u.appeared = u.appearFromListing == 1;
    if (j.contains("properties")) {
        const json& p = j["properties"];
        if (!p.is_object()) bad(where + ".properties", "must be an object");
        for (const auto& item : p.items()) {
            if (!item.value().is_string())
                bad(where + ".properties." + item.key(), "must be a string");
            u.properties[item.key()] = item.value().get<std::string>();
        }
    }
    if (j.contains("users")) {
        if (!j["users"].is_array()) bad(where + ".users", "must be an array");
        std::set<int> seen;
        for (std::size_t i = 0; i < j["users"].size(); ++i) {
            User user = parseUser(j["users"][i], where + ".users[" + std::to_string(i) + "]",
                                  groups);
            // A user id given twice on the same unit is an error.
            if (!seen.insert(user.id).second)
                bad(where + ".users", "user " + std::to_string(user.id) + " twice");
            u.users.push_back(std::move(user));
        }
    }
    // Per-unit entries are built on defaultPackage, not on the top-level package_info entry with
    // the same id.
    if (j.contains("package_info"))
        u.packageInfo = parsePackageTable(j["package_info"], where + ".package_info",
                                          defaultPackage);
    // The unit's expected_apk defaults to the top-level one and is resolved against baseDir,
    // including when it came from an included file.
    u.expectedApk = resolvePath(str(j, "expected_apk", where, expectedApk), baseDir);
    return u;
}

FaultRule parseFault(const json& j, const std::string& where) {
    onlyKeys(j, where,
             {"serial", "command", "service", "action", "message", "output", "delay_ms", "times"});
    FaultRule f;
    f.serial = str(j, "serial", where);
    // The comparison is true when both keys are present or both are missing, so exactly one of
    // them is required.
    if (j.contains("command") == j.contains("service"))
        bad(where, "needs exactly one of \"command\" and \"service\"");
    if (j.contains("command")) {
        // An array is taken word for word. A string is split by shell rules and must give at least
        // one word.
        if (j["command"].is_array()) {
            f.command = strings(j["command"], where + ".command");
        } else {
            auto w = splitShellWords(str(j, "command", where));
            if (!w || w->words.empty()) bad(where + ".command", "must be a command line");
            f.command = w->words;
        }
    } else {
        f.service = str(j, "service", where);
        if (f.service.empty()) bad(where + ".service", "must not be empty");
    }
    f.action = str(j, "action", where);
    if (std::find(kActions.begin(), kActions.end(), f.action) == kActions.end())
        bad(where + ".action", "unknown action \"" + f.action + "\"");
    // The default message depends on the action.
    f.message = str(j, "message", where, f.action == "reject" ? "couldn't create file: Permission denied"
                                                              : "closed");
    f.output = str(j, "output", where);
    f.delayMs = static_cast<int>(integer(j, "delay_ms", where, 1000, 0));
    // delay_ms defaults to 1000; times defaults to -1, the lowest value allowed.
    f.times = static_cast<int>(integer(j, "times", where, -1, -1));
    return f;
}

// "include": a file whose top-level keys this one extends: tables (package_info,
// package_groups) merge by key, every other key replaces the included one.
json withIncludes(const json& j, const std::string& baseDir, int depth) {
    // A file without include is returned as it is.
    if (!j.is_object() || !j.contains("include")) return j;
    // Up to nine nested files load; deeper nesting, such as a file that includes itself, ends in
    // this error.
    if (depth > 8) bad("include", "nested too deep");
    // The include path is relative to the directory of the file that names it; nested includes use
    // their own file's directory.
    const std::string path = resolvePath(str(j, "include", "top level"), baseDir);
    std::ifstream f(path);
    if (!f) bad("include", "cannot read " + path);
    json base;
    try {
        base = json::parse(f);
    } catch (const json::exception& e) {
        bad("include", path + ": " + e.what());
    }
    // The included file's own includes are merged first, so each outer file's keys win over
    // everything below it.
    base = withIncludes(base, std::filesystem::path(path).parent_path().string(), depth + 1);
    for (const auto& item : j.items()) {
        if (item.key() == "include") continue;
        // Only these two tables merge, and only when both sides are objects. The merge is shallow:
        // an entry id present in both files takes this file's entry whole.
        if ((item.key() == "package_info" || item.key() == "package_groups") &&
            base.contains(item.key()) && base[item.key()].is_object() && item.value().is_object())
            base[item.key()].update(item.value());
        else
            base[item.key()] = item.value();
    }
    return base;
}

}  // namespace

Unit* Scenario::findUnit(const std::string& serial) {
    // Returns the first unit with that serial; serials are unique once a scenario has loaded.
    for (Unit& u : units)
        if (u.serial == serial) return &u;
    return nullptr;
}

const Unit* Scenario::findUnit(const std::string& serial) const {
    return const_cast<Scenario*>(this)->findUnit(serial);
}

// Lookup order is the unit's table, then the scenario's table, then the default package.
const PackageInfo& Scenario::infoFor(const Unit& unit, const std::string& id) const {
    if (auto it = unit.packageInfo.find(id); it != unit.packageInfo.end()) return it->second;
    if (auto it = packageInfo.find(id); it != packageInfo.end()) return it->second;
    return defaultPackage;
}

Scenario loadScenario(const json& input, const std::string& baseDir) {
    // Includes are merged before the key check, so keys from included files must also be known.
    const json j = withIncludes(input, baseDir, 0);
    onlyKeys(j, "top level",
             {"server", "expected_apk", "package_groups", "package_info", "default_package",
              "units", "faults"});
    Scenario s;
    if (j.contains("server")) {
        const json& sv = j["server"];
        onlyKeys(sv, "server", {"version", "keep_serving_after_kill", "features"});
        // The version defaults to 41 and must fit four hex digits because the server prints it
        // with "%04x".
        s.version = static_cast<int>(integer(sv, "version", "server", 41, 0));
        if (s.version > 0xffff) bad("server.version", "must fit in four hex digits");
        s.keepServingAfterKill = boolean(sv, "keep_serving_after_kill", "server", false);
        if (sv.contains("features")) s.features = strings(sv["features"], "server.features");
    }
    // These built-in values apply first. A default_package section then overrides only the fields
    // it gives.
    s.defaultPackage.signature = "8ac1b0c2";
    s.defaultPackage.requested = {{"android.permission.INTERNET", false},
                                  {"android.permission.ACCESS_NETWORK_STATE", false}};
    s.defaultPackage.installPermissions = {"android.permission.INTERNET",
                                           "android.permission.ACCESS_NETWORK_STATE"};
    if (j.contains("default_package"))
        s.defaultPackage = parsePackage(j["default_package"], "default_package", s.defaultPackage);
    // Parsed after default_package, so top-level entries inherit its values.
    if (j.contains("package_info"))
        s.packageInfo = parsePackageTable(j["package_info"], "package_info", s.defaultPackage);

    // Groups are read before the units, because user package lists refer to them.
    std::map<std::string, std::vector<std::string>> groups;
    if (j.contains("package_groups")) {
        if (!j["package_groups"].is_object()) bad("package_groups", "must be an object");
        for (const auto& item : j["package_groups"].items())
            groups[item.key()] = strings(item.value(), "package_groups." + item.key());
    }
    const std::string expectedApk = str(j, "expected_apk", "top level");

    // A units array is required, though it may be empty.
    if (!j.contains("units") || !j["units"].is_array()) bad("units", "must be an array");
    for (std::size_t i = 0; i < j["units"].size(); ++i) {
        Unit u = parseUnit(j["units"][i], "units[" + std::to_string(i) + "]", groups,
                           s.defaultPackage, expectedApk, baseDir);
        // Only units already pushed are searched, so the second use of a serial is the one
        // reported.
        if (s.findUnit(u.serial)) bad("units", "serial \"" + u.serial + "\" twice");
        // Ids follow file order and are assigned before sorting; for example, units "b" then "a"
        // get ids 1 and 2 but are listed as "a", "b".
        u.transportId = static_cast<int>(i) + 1;
        s.units.push_back(std::move(u));
    }
    // The server lists devices sorted by serial.
    std::sort(s.units.begin(), s.units.end(),
              [](const Unit& a, const Unit& b) { return a.serial < b.serial; });

    // Fault rules keep their file order.
    if (j.contains("faults")) {
        if (!j["faults"].is_array()) bad("faults", "must be an array");
        for (std::size_t i = 0; i < j["faults"].size(); ++i)
            s.faults.push_back(parseFault(j["faults"][i], "faults[" + std::to_string(i) + "]"));
    }
    return s;
}

}  // namespace sim
