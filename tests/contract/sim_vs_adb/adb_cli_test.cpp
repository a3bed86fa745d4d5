// The stock adb command-line client (Debian's adb) against the simulator: it must accept every
// answer. Each run gets its own HOME so that no key or setting of the machine is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sim/simulator.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The result of one command-line run; status stays -1 when the shell did not exit normally.
struct CliRun {
    int status = -1;
    std::string out, err;
};

class AdbCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array; the
        // new folder serves as HOME and TMPDIR and holds the output files.
        char dir[] = "/tmp/sim-adb-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        home_ = dir;
    }
    void TearDown() override { fs::remove_all(home_); }

    // The whole file as bytes; a missing file gives an empty string.
    static std::string slurp(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // args are fixed words of the test, never outside text.
    CliRun adb(int port, const std::string& args) {
        const fs::path out = home_ / "out", err = home_ / "err";
        // The shell runs this line: env removes ANDROID_SERIAL and ADB_VENDOR_KEYS and sets HOME
        // and TMPDIR for adb only. Both output files are overwritten on every call, and stdin is
        // /dev/null so adb never waits for input. args is pasted in unquoted.
        const std::string cmd = "env -u ANDROID_SERIAL -u ADB_VENDOR_KEYS HOME=" + home_.string() +
                                " TMPDIR=" + home_.string() + " adb -L tcp:localhost:" +
                                std::to_string(port) + " " + args + " >" + out.string() + " 2>" +
                                err.string() + " </dev/null";
        CliRun r;
        const int st = std::system(cmd.c_str());
        // std::system returns a wait status; WEXITSTATUS extracts adb's own exit code, for example
        // 1 for get-state on an offline unit.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    fs::path home_;
};

// Three units on USB ports 1-1 to 1-3. Only the first has product data, properties, users and
// packages; the second is held unauthorized and the third offline.
json car() {
    return {{"units",
             {{{"serial", "LIAUTO8155F0012f"}, {"usb", "1-1"}, {"product", "HU_SS2"},
               {"model", "LI HU SS2"}, {"device", "msmnile_gvmq"},
               {"properties", {{"persist.sys.vehicle.vin", "LW433B124N1023871"}}},
               {"users", {{{"id", 0}, {"packages", {"com.velmora.bazaro"}}}}}},
              {{"serial", "LIAUTO8155R0012r"}, {"usb", "1-2"}, {"states", {"unauthorized"}}},
              {{"serial", "LIAUTO8155R0099r"}, {"usb", "1-3"}, {"states", {"offline"}}}}}};
}

TEST_F(AdbCli, DevicesListAndKillServer) {
    sim::Simulator s(car());
    const int port = s.start();
    const CliRun r = adb(port, "devices -l");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line holds the serial padded with spaces, the state, then usb, product, model, device
    // and transport id. The space in the model prints as an underscore, and transport ids follow
    // the order of the units. Units without product data show only usb and transport_id.
    EXPECT_EQ(r.out,
              "List of devices attached\n"
              "LIAUTO8155F0012f       device usb:1-1 product:HU_SS2 model:LI_HU_SS2 device:msmnile_gvmq transport_id:1\n"
              "LIAUTO8155R0012r       unauthorized usb:1-2 transport_id:2\n"
              "LIAUTO8155R0099r       offline usb:1-3 transport_id:3\n"
              "\n");
    const CliRun k = adb(port, "kill-server");
    EXPECT_EQ(k.status, 0) << k.err;
    // kill-server has to reach the simulator as a kill request and make it stop within 5 s.
    EXPECT_TRUE(s.killed());
    EXPECT_TRUE(s.waitStopped(std::chrono::seconds(5)));
}

TEST_F(AdbCli, GetStateOfEveryKindOfUnit) {
    sim::Simulator s(car());
    const int port = s.start();
    // Each case gives the expected exit status, the whole standard output and only the start of
    // the error text, because adb appends further lines.
    const struct {
        const char* serial;
        int status;
        const char* out;
        const char* errStart;
    } cases[] = {
        {"LIAUTO8155F0012f", 0, "device\n", ""},
        {"LIAUTO8155R0099r", 1, "", "error: device offline"},
        {"LIAUTO8155R0012r", 1, "", "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set"},
        {"LIAUTO0000X0000f", 1, "", "error: device 'LIAUTO0000X0000f' not found"},
    };
    for (const auto& c : cases) {
        const CliRun r = adb(port, std::string("-s ") + c.serial + " get-state");
        EXPECT_EQ(r.status, c.status) << c.serial;
        EXPECT_EQ(r.out, c.out) << c.serial;
        // Compares only a prefix; an empty errStart matches any error text.
        EXPECT_EQ(r.err.substr(0, std::string(c.errStart).size()), c.errStart) << c.serial << ": " << r.err;
    }
}

TEST_F(AdbCli, ShellGetprop) {
    sim::Simulator s(car());
    const int port = s.start();
    const CliRun r = adb(port, "-s LIAUTO8155F0012f shell getprop persist.sys.vehicle.vin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "LW433B124N1023871\n");
    const json last = s.records().back();
    EXPECT_EQ(last["service"], "shell");
    EXPECT_EQ(last["serial"], "LIAUTO8155F0012f");
    // The shell command arrives split into argv words.
    EXPECT_EQ(last["argv"], json({"getprop", "persist.sys.vehicle.vin"}));
    // An unauthorised unit refuses the shell with the server's text.
    const CliRun u = adb(port, "-s LIAUTO8155R0012r shell getprop x");
    EXPECT_NE(u.status, 0);
    EXPECT_NE(u.err.find("device unauthorized"), std::string::npos) << u.err;
}

TEST_F(AdbCli, PushArrivesByteForByte) {
    sim::Simulator s(car());
    const int port = s.start();
    // 300000 bytes from a fixed seed, so every run pushes the same data.
    std::string data(300000, '\0');
    std::mt19937 rng(7);
    for (char& c : data) c = static_cast<char>(rng());
    const fs::path file = home_ / "payload.bin";
    std::ofstream(file, std::ios::binary) << data;
    ::chmod(file.c_str(), 0644);
    const CliRun r = adb(port, "-s LIAUTO8155F0012f push " + file.string() + " /data/local/tmp/x");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 file pushed"), std::string::npos) << r.out;
    const auto kept = s.pushedFile("LIAUTO8155F0012f", "/data/local/tmp/x");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, data);
    json send;
    // Keeps the last sync:SEND record; when there is none, send stays null and the expectations
    // below fail.
    for (const json& rec : s.records())
        if (rec["service"] == "sync:SEND") send = rec["push"];
    EXPECT_EQ(send["path"], "/data/local/tmp/x");
    // 0100644 is the regular-file type bits plus the 0644 permissions, as sent in the SEND
    // request.
    EXPECT_EQ(send["mode"], 0100644);
    EXPECT_EQ(send["size"], data.size());
}

}  // namespace
