#include "device_shell.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "dumpsys.h"

namespace sim {

namespace {

using Args = std::vector<std::string>;

User* findUser(Unit& unit, int id) {
    for (User& u : unit.users)
        if (u.id == id) return &u;
    return nullptr;
}

bool hasPackage(const User& u, const std::string& id) {
    return std::find(u.packages.begin(), u.packages.end(), id) != u.packages.end();
}

bool parseUserId(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    out = std::stoi(s);
    return true;
}

// Options of pm/am subcommands: "--user N" is taken, other "-x" flags are skipped.
// Returns the operands; sets ok=false on a malformed --user.
Args operands(const Args& argv, std::size_t from, int& user, bool& ok) {
    Args out;
    ok = true;
    for (std::size_t i = from; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--user") {
            if (i + 1 >= argv.size() || !parseUserId(argv[i + 1], user)) ok = false;
            ++i;
        } else if (a.size() > 1 && a[0] == '-' && out.empty()) {
            continue;
        } else {
            out.push_back(a);
        }
    }
    return out;
}

std::string exception(const std::string& cmd, const std::string& what) {
    return "Exception occurred while executing '" + cmd + "':\n" + what + "\n";
}

std::string getprop(const Unit& unit, const Args& argv) {
    if (argv.size() == 1) {
        std::string out;
        for (const auto& [k, v] : unit.properties) out += "[" + k + "]: [" + v + "]\n";
        return out;
    }
    auto it = unit.properties.find(argv[1]);
    if (it != unit.properties.end()) return it->second + "\n";
    return (argv.size() > 2 ? argv[2] : std::string()) + "\n";
}

std::string pmList(Unit& unit, const Args& argv) {
    if (argv.size() >= 3 && argv[2] == "users") {
        std::string out = "Users:\n";
        for (const User& u : unit.users)
            out += "\tUserInfo{" + std::to_string(u.id) + ":" + u.name + ":" + u.flags + "}" +
                   (u.running ? " running" : "") + "\n";
        return out;
    }
    if (argv.size() >= 3 && argv[2] == "packages") {
        int user = 0;
        bool ok = true;
        operands(argv, 3, user, ok);
        if (!ok) return "Error: invalid user\n";
        const User* u = findUser(unit, user);
        if (!u) return "";
        std::string out;
        for (const std::string& p : u->packages) out += "package:" + p + "\n";
        return out;
    }
    return "Error: unknown list type '" + (argv.size() >= 3 ? argv[2] : std::string()) + "'\n";
}

std::string pmGrant(const Scenario& s, Unit& unit, const Args& argv) {
    int user = 0;
    bool ok = true;
    Args ops = operands(argv, 2, user, ok);
    if (!ok || ops.size() != 2)
        return exception("grant", "java.lang.IllegalArgumentException: Bad arguments");
    const std::string& pkg = ops[0];
    const std::string& perm = ops[1];
    const User* u = findUser(unit, user);
    if (!u || !hasPackage(*u, pkg))
        return exception("grant", "java.lang.IllegalArgumentException: Unknown package: " + pkg);
    const PackageInfo& info = s.infoFor(unit, pkg);
    const bool requested = std::any_of(info.requested.begin(), info.requested.end(),
                                       [&](const Permission& p) { return p.name == perm; });
    if (perm.empty() || perm.find('.') == std::string::npos)
        return exception("grant", "java.lang.IllegalArgumentException: Unknown permission: " + perm);
    if (!requested)
        return exception("grant", "java.lang.SecurityException: Package " + pkg +
                                      " has not requested permission " + perm);
    if (std::find(info.installPermissions.begin(), info.installPermissions.end(), perm) !=
        info.installPermissions.end())
        return exception("grant", "java.lang.SecurityException: Permission " + perm +
                                      " requested by " + pkg +
                                      " is not a changeable permission type");
    auto& g = unit.grants[{user, pkg}];
    if (std::find(g.begin(), g.end(), perm) == g.end()) g.push_back(perm);
    return "";
}

bool sameAsFile(const std::string& data, const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return expected == data;
}

std::string pmInstall(Unit& unit, const Args& argv) {
    int user = 0;
    bool ok = true;
    Args ops = operands(argv, 2, user, ok);
    if (!ok || ops.empty()) return "Error: APK content must be streamed\n";
    const std::string& path = ops.back();
    auto file = unit.files.find(path);
    if (file == unit.files.end())
        return "Error: Unable to open file: " + path + "\nConsider using a file under /data/local/tmp/\n";
    User* u = findUser(unit, user);
    if (!u) return "Failure [INSTALL_FAILED_USER_RESTRICTED: Invalid user: " +
                   std::to_string(user) + "]\n";
    if (!unit.expectedApk.empty() && !sameAsFile(file->second.data, unit.expectedApk))
        return "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed collecting certificates for "
               "/data/app/vmdl1417203511.tmp/base.apk]\n";
    // "/data/local/tmp/<id>-<version>.apk" names the package it carries.
    std::string base = path.substr(path.find_last_of('/') + 1);
    const std::size_t dash = base.find('-');
    if (dash != std::string::npos && base.size() > 4 && base.ends_with(".apk")) {
        const std::string id = base.substr(0, dash);
        if (!hasPackage(*u, id)) u->packages.push_back(id);
    }
    return "Success\n";
}

std::string pmUninstall(Unit& unit, const Args& argv) {
    int user = -1;
    bool ok = true;
    Args ops = operands(argv, 2, user, ok);
    if (!ok || ops.size() != 1) return "Error: package name not specified\n";
    bool removed = false;
    for (User& u : unit.users) {
        if (user >= 0 && u.id != user) continue;
        auto it = std::find(u.packages.begin(), u.packages.end(), ops[0]);
        if (it != u.packages.end()) {
            u.packages.erase(it);
            removed = true;
        }
    }
    return removed ? "Success\n" : "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
}

std::string pmDisable(Unit& unit, const Args& argv) {
    int user = 0;
    bool ok = true;
    Args ops = operands(argv, 2, user, ok);
    if (!ok || ops.size() != 1)
        return exception("disable-user", "java.lang.IllegalArgumentException: Bad arguments");
    const User* u = findUser(unit, user);
    if (!u || !hasPackage(*u, ops[0]))
        return exception("disable-user",
                         "java.lang.IllegalArgumentException: Unknown package: " + ops[0]);
    unit.disabled.insert({user, ops[0]});
    return "Package " + ops[0] + " new state: disabled-user\n";
}

std::string pm(const Scenario& s, Unit& unit, const Args& argv) {
    const std::string sub = argv.size() > 1 ? argv[1] : std::string();
    if (sub == "list") return pmList(unit, argv);
    if (sub == "grant") return pmGrant(s, unit, argv);
    if (sub == "install") return pmInstall(unit, argv);
    if (sub == "uninstall") return pmUninstall(unit, argv);
    if (sub == "disable-user") return pmDisable(unit, argv);
    return "Unknown command: " + sub + "\n";
}

std::string dumpsys(const Scenario& s, Unit& unit, const Args& argv) {
    if (argv.size() < 2) return "";
    if (argv[1] != "package") return "Can't find service: " + argv[1] + "\n";
    if (argv.size() < 3) return "";
    const std::string& id = argv[2];
    std::vector<DumpsysUser> users;
    bool any = false;
    for (const User& u : unit.users) {
        DumpsysUser du;
        du.id = u.id;
        du.installed = hasPackage(u, id);
        du.disabled = unit.disabled.count({u.id, id}) > 0;
        if (auto g = unit.grants.find({u.id, id}); g != unit.grants.end()) du.granted = g->second;
        any = any || du.installed;
        users.push_back(std::move(du));
    }
    if (!any) return dumpsysUnknownPackage(id);
    return generateDumpsys(id, s.infoFor(unit, id), users);
}

std::string rm(Unit& unit, const Args& argv) {
    bool force = false;
    std::string out;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.size() > 1 && a[0] == '-') {
            if (a.find('f') != std::string::npos) force = true;
            continue;
        }
        if (unit.files.erase(a) == 0 && !force)
            out += "rm: " + a + ": No such file or directory\n";
    }
    return out;
}

}  // namespace

std::string runDeviceCommand(const Scenario& scenario, Unit& unit, const Args& argv) {
    if (argv.empty()) return "";
    const std::string& cmd = argv[0];
    if (cmd == "getprop") return getprop(unit, argv);
    if (cmd == "pm") return pm(scenario, unit, argv);
    if (cmd == "dumpsys") return dumpsys(scenario, unit, argv);
    if (cmd == "am") return "";  // force-stop and friends print nothing
    if (cmd == "rm") return rm(unit, argv);
    if (cmd == "true") return "";
    if (cmd == "echo") {
        std::string out;
        for (std::size_t i = 1; i < argv.size(); ++i) out += (i > 1 ? " " : "") + argv[i];
        return out + "\n";
    }
    return "/system/bin/sh: " + cmd + ": not found\n";
}

}  // namespace sim
