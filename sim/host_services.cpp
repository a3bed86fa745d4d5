// The host side of the simulated server: host services, the transport switch and the shell.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "device_shell.h"
#include "server.h"
#include "shell_words.h"

namespace sim {

using nlohmann::json;

namespace {

// The failure message returned when a unit's current state is unauthorized.
const char kUnauthorized[] =
    "device unauthorized.\n"
    "This adb server's $ADB_VENDOR_KEYS is not set\n"
    "Try 'adb kill-server' if that seems wrong.\n"
    "Otherwise check for a confirmation dialog on your device.";

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The position is clamped to the last state, so a unit stays in its final state once the sequence
// runs out. For example, states {"offline","device"} with statePos 5 give "device". The scenario
// loader rejects an empty states list, which this indexing needs.
const std::string& currentState(const Unit& u) {
    return u.states[std::min(u.statePos, u.states.size() - 1)];
}

// A unit can be listed or resolved only after it has appeared and only while its current state is
// not "absent".
bool visible(const Unit& u) { return u.appeared && currentState(u) != "absent"; }

// Moves one step along the state sequence, stopping at the last entry.
void advance(Unit& u) {
    if (u.statePos + 1 < u.states.size()) ++u.statePos;
}

// Only these two states have sent a banner, so only they show product, model and device in the
// long listing.
bool usable(const std::string& state) { return state == "device" || state == "recovery"; }

// Why a transport to this unit cannot be opened, as the real server words it; empty if it can.
std::string transportError(const Unit* u, const std::string& serial) {
    if (!u || !visible(*u)) return "device '" + serial + "' not found";
    const std::string& st = currentState(*u);
    if (st == "offline") return "device offline";
    if (st == "unauthorized") return kUnauthorized;
    return {};
}

// Models keep only letters and digits; the other values lose newlines.
std::string sanitize(std::string v, bool alnumOnly) {
    for (char& c : v)
        if (alnumOnly ? !std::isalnum(static_cast<unsigned char>(c)) : c == '\n') c = '_';
    return v;
}

// The short form is serial, tab and state. The long form pads the serial to 22 columns, then adds
// the state, the non-empty key:value fields and the transport id.
std::string deviceLine(const Unit& u, bool longForm) {
    const std::string& st = currentState(u);
    if (!longForm) return u.serial + "\t" + st + "\n";
    char head[64];
    std::snprintf(head, sizeof head, "%-22s", u.serial.c_str());
    std::string line = head;
    // A serial of 64 characters or more would be cut off by the buffer, so the full serial is used
    // unpadded instead.
    if (line.size() < u.serial.size()) line = u.serial;
    line += " " + st;
    // Fields with empty values are left out of the line.
    auto add = [&line](const char* key, const std::string& v) {
        if (!v.empty()) line += std::string(" ") + key + v;
    };
    if (u.usb) add("usb:", *u.usb);
    // product, model and device come from the unit's banner, which an unauthorised or
    // offline unit has not sent.
    if (usable(st)) {
        add("product:", sanitize(u.product, false));
        add("model:", sanitize(u.model, true));
        add("device:", sanitize(u.device, false));
    }
    return line + " transport_id:" + std::to_string(u.transportId) + "\n";
}

}  // namespace

// Each connection carries one host request. A transport switch is the only request that returns a
// serial; after it, exactly one device service is read from the same connection.
void Simulator::Impl::serveConnection(int fd) {
    Wire w(fd);
    std::optional<std::string> request = w.readRequest();
    if (!request) return;
    std::optional<std::string> serial = serveHost(w, *request);
    if (!serial) return;
    // The connection now leads to the unit: one device service follows.
    if (std::optional<std::string> service = w.readRequest()) serveDevice(w, *serial, *service);
}

// Returns the unit's serial only after a successful transport switch; every other path writes its
// own reply and returns nothing.
std::optional<std::string> Simulator::Impl::serveHost(Wire& w, const std::string& req) {
    // Split the request into its target ("host", a serial or a transport id) and the command.
    std::string serial, cmd;
    bool bySerial = false, byId = false, any = false;
    long id = -1;
    if (startsWith(req, "host-serial:")) {
        const std::string rest = req.substr(12);
        // rfind lets the serial itself hold colons; for example, "host-serial:abc:1:features"
        // gives serial "abc:1" and command "features". Without any colon, the request gets no
        // target and ends as an unknown host service.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos) {
            cmd = rest;
        } else {
            serial = rest.substr(0, colon);
            cmd = rest.substr(colon + 1);
            bySerial = true;
        }
    } else if (startsWith(req, "host-transport-id:")) {
        const std::string rest = req.substr(18);
        const std::size_t colon = rest.find(':');
        // A missing or non-numeric id parses as 0. Transport ids start at 1, so such a request
        // matches no unit.
        id = std::atol(rest.substr(0, colon).c_str());
        cmd = colon == std::string::npos ? "" : rest.substr(colon + 1);
        byId = true;
    } else if (startsWith(req, "host:") || startsWith(req, "host-usb:") ||
               startsWith(req, "host-local:")) {
        cmd = req.substr(req.find(':') + 1);
        any = true;
    } else {
        // A request without a known prefix has no target, so it falls through to "unknown host
        // service".
        cmd = req;
    }
    // Transport switches name their unit inside the command.
    bool transport = false, tport = false;
    // Transport switches are recognised only after the host:, host-usb: and host-local: prefixes.
    if (any) {
        if (startsWith(cmd, "transport:")) {
            serial = cmd.substr(10), bySerial = true, any = false, transport = true;
        } else if (startsWith(cmd, "tport:serial:")) {
            serial = cmd.substr(13), bySerial = true, any = false, transport = tport = true;
        } else if (startsWith(cmd, "transport-id:") || startsWith(cmd, "tport:transport-id:")) {
            // The id is the text after the last colon, which covers both spellings.
            id = std::atol(cmd.substr(cmd.rfind(':') + 1).c_str());
            byId = true, any = false, transport = true, tport = startsWith(cmd, "tport:");
        } else if (cmd == "transport-any" || cmd == "transport-usb" || cmd == "tport:any" ||
                   cmd == "tport:usb") {
            // These switches keep the "any" target and are resolved to the only visible unit
            // below.
            transport = true, tport = startsWith(cmd, "tport:");
        }
    }

    // Resolve the unit and answer under the model lock; faults first.
    std::unique_lock lk(modelMutex);
    Unit* unit = nullptr;
    std::string resolveError;
    if (byId) {
        for (Unit& u : scenario.units)
            if (u.transportId == id && visible(u)) unit = &u;
        if (unit) serial = unit->serial;
        else resolveError = "no device with transport id '" + std::to_string(id) + "'";
    } else if (bySerial) {
        // The unit found here may be invisible or unusable; transportError reports that later.
        unit = scenario.findUnit(serial);
    } else if (any && (transport || cmd == "features" || cmd == "get-state" ||
                       cmd == "get-serialno")) {
        std::vector<Unit*> vis;
        for (Unit& u : scenario.units)
            if (visible(u)) vis.push_back(&u);
        if (vis.empty()) resolveError = "no devices/emulators found";
        else if (vis.size() > 1) resolveError = "more than one device/emulator";
        else unit = vis.front(), serial = unit->serial;
    }
    lk.unlock();

    // The record holds the serial as resolved so far, which stays empty when an untargeted lookup
    // failed.
    json rec = {{"serial", serial}, {"service", req}};
    std::optional<FaultRule> fault = takeFault(serial, req, nullptr);
    if (fault) rec["fault"] = fault->action;
    record(rec);
    // When applyFault returns true, the fault has answered the connection. Otherwise normal
    // handling continues.
    if (fault && applyFault(w, *fault, false)) return std::nullopt;

    lk.lock();
    // Resolution errors are reported only after the fault rules have had their chance, so a fault
    // can answer a request whose unit does not resolve.
    if (!resolveError.empty()) {
        lk.unlock();
        w.fail(resolveError);
        return std::nullopt;
    }
    if (cmd == "version" && any) {
        char v[8];
        // The version prints as four lowercase hex digits; for example, 41 gives "0029". The
        // scenario caps it at 0xffff, so it fits the buffer.
        std::snprintf(v, sizeof v, "%04x", scenario.version);
        lk.unlock();
        w.okayWith(v);
        return std::nullopt;
    }
    if (cmd == "kill" && any) {
        lk.unlock();
        killedFlag = true;
        w.okay();
        // Shutdown begins only when the server is not set to keep serving after kill; the kill
        // flag is set either way.
        if (!keepServing) beginShutdown();
        return std::nullopt;
    }
    if ((cmd == "devices" || cmd == "devices-l") && any) {
        // Each listing is counted. A unit with appear_from_listing 3 first shows up in the third
        // listing and stays appeared after that.
        ++listings;
        std::string list;
        for (Unit& u : scenario.units) {
            if (listings >= u.appearFromListing) u.appeared = true;
            if (!u.appeared) continue;
            // Every appeared unit advances one state per listing. This includes absent ones, which
            // are hidden but still move along their sequence.
            if (currentState(u) != "absent") list += deviceLine(u, cmd == "devices-l");
            advance(u);
        }
        lk.unlock();
        w.okayWith(list);
        return std::nullopt;
    }
    if (cmd == "get-state" && (bySerial || any || byId)) {
        const std::string err = transportError(unit, serial);
        // The state is read before the unit advances, so get-state reports the current state and
        // then moves the unit on by one.
        const std::string state = unit ? currentState(*unit) : "";
        if (unit && unit->appeared) advance(*unit);
        lk.unlock();
        err.empty() ? w.okayWith(state) : w.fail(err);
        return std::nullopt;
    }
    if ((cmd == "get-serialno" || cmd == "get-devpath" || cmd == "features") &&
        (bySerial || any || byId)) {
        const std::string err = transportError(unit, serial);
        std::string reply;
        if (cmd == "get-serialno") reply = serial;
        else if (cmd == "get-devpath") reply = unit && unit->usb ? *unit->usb : "unknown";
        else
            for (const std::string& f : scenario.features) reply += (reply.empty() ? "" : ",") + f;
        lk.unlock();
        err.empty() ? w.okayWith(reply) : w.fail(err);
        return std::nullopt;
    }
    if (transport) {
        const std::string err = transportError(unit, serial);
        // tid stays 0 only when there is no unit, and that case has already produced an error.
        const int tid = unit ? unit->transportId : 0;
        lk.unlock();
        if (!err.empty()) {
            w.fail(err);
            return std::nullopt;
        }
        std::string reply = "OKAY";
        // A tport switch appends the transport id as eight little-endian bytes; for example, id 3
        // gives "OKAY" followed by 03 and seven zero bytes.
        if (tport) {
            std::uint64_t v = static_cast<std::uint64_t>(tid);
            for (int i = 0; i < 8; ++i) reply += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        // Returning the serial tells serveConnection to read the device service that follows.
        if (!w.write(reply)) return std::nullopt;
        return serial;
    }
    lk.unlock();
    w.fail("unknown host service");
    return std::nullopt;
}

// shell: and exec: both reach serveShell with the prefix removed.
void Simulator::Impl::serveDevice(Wire& w, const std::string& serial, const std::string& req) {
    if (startsWith(req, "shell:")) return serveShell(w, serial, req.substr(6));
    if (startsWith(req, "exec:")) return serveShell(w, serial, req.substr(5));
    if (req == "sync:") {
        record({{"serial", serial}, {"service", "sync"}});
        std::optional<FaultRule> fault = takeFault(serial, req, nullptr);
        // A "reject" fault is not applied here; it is passed on to serveSync. Any other fault that
        // answers the connection ends the request.
        if (fault && fault->action != "reject" && applyFault(w, *fault, false)) return;
        return serveSync(w, serial, fault);
    }
    // The unit refuses services it does not offer; the server reports the closed stream.
    record({{"serial", serial}, {"service", req}});
    w.fail("closed");
}

void Simulator::Impl::serveShell(Wire& w, const std::string& serial, const std::string& command) {
    json rec = {{"serial", serial}, {"service", "shell"}, {"command", command}};
    // A command that cannot be split is recorded without argv, and faults are matched against it
    // without words.
    std::optional<ShellWords> words = splitShellWords(command);
    if (words) {
        rec["argv"] = words->words;
        if (words->unquotedMeta) rec["unquoted_meta"] = true;
    }
    std::optional<FaultRule> fault =
        takeFault(serial, "shell:" + command, words ? &words->words : nullptr);
    if (fault) rec["fault"] = fault->action;
    record(rec);
    if (fault && applyFault(w, *fault, true)) return;

    std::string out;
    if (!words) {
        // Mirrors the device shell's reply to an unterminated quote.
        out = "/system/bin/sh: syntax error: unterminated quoted string\n";
    } else {
        std::lock_guard lk(modelMutex);
        // A serial that matches no unit gives empty output, which is still sent after OKAY.
        if (Unit* u = scenario.findUnit(serial)) out = runDeviceCommand(scenario, *u, words->words);
    }
    // Output is written only if the OKAY reply went through.
    if (w.okay()) w.write(out);
}

}  // namespace sim
