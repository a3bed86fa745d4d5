// The client against the real adb server from Debian's adb, started on a free port with a
// HOME and TMPDIR of the test's own, so no key or log lands in the user's folders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "adb/client.h"
#include "unit/adb/fake_server.h"
#include "unit/adb/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// An absolute path: SetUp skips the whole fixture when it is not executable, and TearDown's
// kill-server runs this same binary.
constexpr const char* kAdb = "/usr/bin/adb";

bool acceptsConnections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class RealServer : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves port_ at 0 and the environment untouched, so TearDown returns at once.
        if (::access(kAdb, X_OK) != 0) GTEST_SKIP() << "Debian's adb is not installed";
        // Values are saved before they are overwritten so that TearDown can put them back; a
        // variable that was unset is not saved.
        for (const char* name : {"HOME", "TMPDIR"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        ::setenv("HOME", dir_.path().c_str(), 1);
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        ::unsetenv("ADB_VENDOR_KEYS");
        ::unsetenv("ANDROID_SERIAL");
        // The client is made for the port before any server runs there;
        // StartThroughTheClientThenVersion asserts that nothing listens yet.
        port_ = adbtest::freePort();
        auto c = adb::Client::create(kAdb, port_);
        // A failure here ends the test with port_ already set, so TearDown still sends
        // kill-server.
        ASSERT_TRUE(c.ok()) << c.error();
        client_.emplace(std::move(*c));
    }
    void TearDown() override {
        if (port_ == 0) return;
        // Output is discarded and the exit status ignored, so a server that never started or was
        // already killed does not break the teardown.
        std::string cmd = std::string(kAdb) + " -L tcp:localhost:" + std::to_string(port_) +
                          " kill-server >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
        ::unsetenv("TMPDIR");
        // Unsetting first means TMPDIR ends up exactly as before when it was set, and absent when
        // it was not.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The protocol version that `adb version` reports as 1.0.<n>.
    static int cliProtocolVersion() {
        FILE* p = ::popen("/usr/bin/adb version", "r");
        std::string out;
        char buf[512];
        // Collects all of the command's output until fread returns 0.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
        std::smatch m;
        // Output containing "version 1.0.41" gives 41; text without the pattern gives -1, which
        // fails the comparison in the test.
        if (!std::regex_search(out, m, std::regex(R"(version 1\.0\.(\d+))"))) return -1;
        return std::stoi(m[1]);
    }

    adbtest::TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
    int port_ = 0;
    // Set only once create() succeeds; the tests dereference it unchecked and rely on the ASSERT
    // in SetUp to have ended the test otherwise.
    std::optional<adb::Client> client_;
};

TEST_F(RealServer, StartThroughTheClientThenVersion) {
    // A fresh port with no listener, so the expectation after startServer proves that the call
    // launched the server.
    ASSERT_FALSE(acceptsConnections(port_));
    auto st = client_->startServer();
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_TRUE(acceptsConnections(port_));
    auto v = client_->serverVersion();
    ASSERT_TRUE(v.ok()) << v.error();
    // The version read over the protocol must match what the command-line tool prints, and is
    // pinned at 41.
    EXPECT_EQ(*v, cliProtocolVersion());
    EXPECT_EQ(*v, 41);
}

TEST_F(RealServer, VersionQueryStartsAMissingServer) {
    auto v = client_->serverVersion();
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, 41);
    EXPECT_TRUE(acceptsConnections(port_));
}

TEST_F(RealServer, NoDevicesUnknownSerialAndRefusedOperations) {
    ASSERT_TRUE(client_->startServer().ok());
    auto list = client_->listDevices();
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_TRUE(list->empty());

    // For an unknown serial, state() succeeds and reports Disconnected, while operations on it
    // fail with the server's "not found" text.
    auto state = client_->device("nosuch").state();
    ASSERT_TRUE(state.ok()) << state.error();
    EXPECT_EQ(*state, adb::DeviceState::Disconnected);

    auto out = client_->device("nosuch").runCommand("getprop", {"ro.serialno"});
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().find("not found"), std::string::npos) << out.error();
    auto w = client_->device("nosuch").openWrite("/data/local/tmp/x", 0644);
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().find("not found"), std::string::npos) << w.error();
}

TEST_F(RealServer, KillStopsTheServer) {
    ASSERT_TRUE(client_->startServer().ok());
    ASSERT_TRUE(acceptsConnections(port_));
    auto st = client_->killServer();
    ASSERT_TRUE(st.ok()) << st.error();
    // Polls for up to 10 s in 50 ms steps, since the server may close its listening socket some
    // time after it answers the kill.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (acceptsConnections(port_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acceptsConnections(port_));
}

}  // namespace
