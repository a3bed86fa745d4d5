// The client against the head-unit simulator, in-process on a free port.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "adb/client.h"
#include "sim/simulator.h"
#include "unit/adb/fake_server.h"
#include "unit/adb/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using adb::DeviceState;
using nlohmann::json;

// Builds one simulated unit with a single state and one user 0 holding one package; a null usb
// gives a unit with no USB path, which the listing reports as an empty usb value.
json unit(const std::string& serial, json usb, const std::string& state) {
    return {{"serial", serial}, {"usb", usb}, {"states", {state}}, {"product", "HU_SS2"},
            {"properties", {{"ro.build.product", "HU_SS2"}}},
            {"users", {{{"id", 0}, {"packages", {"com.velmora.bazaro"}}}}}};
}

// Five units cover the cases the tests check: two online on USB, one online without USB, one
// unauthorized and one offline; faults go to the simulator unchanged.
json car(json faults = json::array()) {
    return {{"units",
             {unit("LIAUTO8155F0012f", "1-1", "device"), unit("LIAUTO8155R0012r", "1-2", "device"),
              unit("NET0001f", nullptr, "device"), unit("LIAUTO8155F0099f", "2-1", "unauthorized"),
              unit("LIAUTO8155F0077f", "2-2", "offline")}},
            {"faults", faults}};
}

class ClientSim : public ::testing::Test {
protected:
    // Port 0 lets the simulator choose a free port, which the client is then pointed at; the adb
    // file handed to the client is a script that only exits with status 1.
    void start(json scenario) {
        sim_.emplace(std::move(scenario));
        port_ = sim_->start(0);
        auto c = adb::Client::create(dir_.write("adb", "#!/bin/sh\nexit 1\n", 0755), port_);
        ASSERT_TRUE(c.ok()) << c.error();
        client_.emplace(std::move(*c));
    }
    // Keeps the simulator's recorded requests of one service, in the order the simulator recorded
    // them.
    std::vector<json> records(const std::string& service) const {
        std::vector<json> out;
        for (auto& r : sim_->records())
            if (r.value("service", "") == service) out.push_back(r);
        return out;
    }

    adbtest::TempDir dir_;
    std::optional<sim::Simulator> sim_;
    std::optional<adb::Client> client_;
    int port_ = 0;
};

TEST_F(ClientSim, VersionListingAndStates) {
    start(car());
    auto v = client_->serverVersion();
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, 41);

    auto list = client_->listDevices();
    ASSERT_TRUE(list.ok()) << list.error();
    std::map<std::string, std::string> usb;
    // Keyed by serial so listing order does not matter; NET0001f, having no USB path, must map to
    // an empty string.
    for (auto& d : *list) usb[d.serial] = d.usb;
    EXPECT_EQ(usb, (std::map<std::string, std::string>{{"LIAUTO8155F0012f", "1-1"},
                                                       {"LIAUTO8155R0012r", "1-2"},
                                                       {"NET0001f", ""},
                                                       {"LIAUTO8155F0099f", "2-1"},
                                                       {"LIAUTO8155F0077f", "2-2"}}));

    // The server refuses get-state for offline, unauthorized and unknown units.
    const std::pair<const char*, DeviceState> states[] = {
        {"LIAUTO8155F0012f", DeviceState::Online},
        {"LIAUTO8155F0099f", DeviceState::Disconnected},
        {"LIAUTO8155F0077f", DeviceState::Disconnected},
        {"NOSUCH", DeviceState::Disconnected},
    };
    // State must succeed for every serial: a refused get-state is read as Disconnected rather than
    // returned as an error.
    for (auto& [serial, want] : states) {
        auto s = client_->device(serial).state();
        ASSERT_TRUE(s.ok()) << serial << ": " << s.error();
        EXPECT_EQ(*s, want) << serial;
    }
}

TEST_F(ClientSim, ListingWithAShortLineFails) {
    // A unit off USB that is not authorised prints only serial, state and transport_id.
    start({{"units", {unit("LIAUTO8155F0012f", "1-1", "device"), unit("NET0002f", nullptr, "unauthorized")}}});
    auto list = client_->listDevices();
    ASSERT_FALSE(list.ok());
    // The error names the serial of the short line, so the unit that broke the listing can be
    // found.
    EXPECT_NE(list.error().find("NET0002f"), std::string::npos) << list.error();
}

TEST_F(ClientSim, RunCommandDeliversArgumentsVerbatim) {
    start(car());
    auto out = client_->device("LIAUTO8155F0012f").runCommand("getprop", {"ro.build.product"});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, "HU_SS2\n");

    // The arguments carry a semicolon, a command substitution and a single quote; the simulator
    // records the argv the shell saw, which must hold them unchanged and no word for the empty
    // argument, and no unquoted_meta flag.
    const std::vector<std::string> args = {"com.a", "perm;reboot", "$(reboot)", "it's", ""};
    auto echoed = client_->device("LIAUTO8155R0012r").runCommand("echo", args);
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    auto shells = records("shell");
    // Two shell requests: the getprop above, then this echo.
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[1]["serial"], "LIAUTO8155R0012r");
    EXPECT_EQ(shells[1]["argv"], json({"echo", "com.a", "perm;reboot", "$(reboot)", "it's"}));
    EXPECT_FALSE(shells[1].contains("unquoted_meta"));
}

TEST_F(ClientSim, RefusalsAndEarlyClosesAreErrors) {
    // The faults match commands by their text: pm list is refused and dumpsys has its connection
    // closed early; both, an unknown serial and a push to the unauthorized unit must end as
    // errors.
    start(car({{{"command", "pm list"}, {"action", "fail"}},
               {{"command", "dumpsys"}, {"action", "close"}}}));
    auto dev = client_->device("LIAUTO8155F0012f");
    auto failed = dev.runCommand("pm", {"list", "packages"});
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("closed"), std::string::npos) << failed.error();
    EXPECT_FALSE(dev.runCommand("dumpsys", {"package", "com.velmora.bazaro"}).ok());
    EXPECT_FALSE(client_->device("NOSUCH").runCommand("true", {}).ok());
    EXPECT_FALSE(client_->device("LIAUTO8155F0099f").openWrite("/data/local/tmp/x", 0644).ok());
}

TEST_F(ClientSim, RefusedConnectionIsAnErrorAndAStateOfDisconnected) {
    // A free port with nothing listening: every call fails to connect except state, which reports
    // Disconnected.
    auto c = adb::Client::create(dir_.write("adb", "#!/bin/sh\nexit 1\n", 0755), adbtest::freePort());
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(c->serverVersion().ok());
    EXPECT_FALSE(c->listDevices().ok());
    EXPECT_FALSE(c->killServer().ok());
    EXPECT_FALSE(c->device("LIAUTO8155F0012f").runCommand("true", {}).ok());
    auto s = c->device("LIAUTO8155F0012f").state();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, DeviceState::Disconnected);
}

TEST_F(ClientSim, PushOf29MegabytesArrivesByteForByte) {
    start(car());
    // 29 MiB is 30408704 bytes; with 1000003-byte writes that is 30 full chunks and a short last
    // one of 408614 bytes, so an uneven tail is exercised.
    std::string data(29 * 1024 * 1024, '\0');
    // The seed is nonzero, which xorshift needs; a zero state would stay zero and give all-zero
    // data.
    std::uint32_t x = 2463534242u;
    for (auto& ch : data) {  // xorshift: no repeating pattern that could hide a lost chunk
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ch = static_cast<char>(x);
    }
    const std::string path = "/data/local/tmp/com.velmora.liauto.drivenix-1.30.apk";
    {
        auto w = client_->device("LIAUTO8155R0012r").openWrite(path, 0644, 1700000000);
        ASSERT_TRUE(w.ok()) << w.error();
        for (std::size_t pos = 0; pos < data.size(); pos += 1000003)
            ASSERT_TRUE((*w)->write(data.data() + pos, std::min<std::size_t>(1000003, data.size() - pos)).ok());
        ASSERT_TRUE((*w)->close().ok());
    }
    // Closing does not wait for the verdict; the unit may still be taking the last bytes.
    std::optional<sim::PushedFile> got;
    // Polls up to 400 times at 25 ms, about 10 seconds, until the simulator reports the whole file
    // for that unit and path.
    for (int i = 0; i < 400 && !(got = sim_->pushedFile("LIAUTO8155R0012r", path)); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(got.has_value());
    // 420 is the decimal value of the 0644 mode sent with the push.
    EXPECT_EQ(got->mode, 420u);
    EXPECT_EQ(got->mtime, 1700000000u);
    ASSERT_EQ(got->data.size(), data.size());
    EXPECT_TRUE(got->data == data) << "pushed bytes differ";
}

TEST_F(ClientSim, KillReachesTheServer) {
    start(car());
    // Killing the server must stop the simulator; waitStopped gives up after 5 seconds.
    ASSERT_TRUE(client_->killServer().ok());
    EXPECT_TRUE(sim_->waitStopped(5s));
    EXPECT_TRUE(sim_->killed());
}

}  // namespace
