// Start of the private adb server with the adb that the program carries, extracted into a
// fresh working folder. Every server a test starts runs with HOME in a temporary folder and
// is stopped at the end.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "hosttools/bundle.h"
#include "link/server_start.h"
#include "link_harness.h"
#include "sequence/globals.h"

extern char** environ;

using namespace linktest;
namespace fs = std::filesystem;

namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One host request written by hand, so the check does not lean on the client under test.
std::optional<std::string> hostRequest(int port, const std::string& service) {
    // Gives nullopt only when the connection fails; if the send fails, the reply comes back empty
    // instead.
    const int fd = connectTo(port);
    if (fd < 0) return std::nullopt;
    char head[5];
    // The adb host protocol puts the service's length in four hex digits before it: "host:version"
    // has 12 characters, so the message is "000chost:version".
    std::snprintf(head, sizeof head, "%04zx", service.size());
    const std::string msg = head + service;
    std::string reply;
    if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size())) {
        // Reads until the server closes the connection or 5 s pass without data, so a silent
        // server costs about 5 s per request.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[256];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

bool answersVersion(int port, int version) {
    char expected[16];
    // The whole reply must match: OKAY, a four-digit hex length, then the version in four hex
    // digits; for 41 that is "OKAY00040029".
    std::snprintf(expected, sizeof expected, "OKAY0004%04x", version);
    return hostRequest(port, "host:version") == std::string(expected);
}

// Only checks that something accepts a connection; the connection is closed at once, without a
// request.
bool listening(int port) {
    const int fd = connectTo(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Counts lines equal to text as a whole; a file that cannot be opened gives 0.
int countLines(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == text;
    return n;
}

const int kAdbVersion = 41;  // Debian's adb 29 answers 0029

class ServerStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Globals are reset so that a client, path or error code from an earlier test cannot leak
        // in.
        vlm::resetGlobalsForTest();
        char pattern[] = "/tmp/vlm-link-server-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directory(root_ / "home");
        fs::create_directory(root_ / "work");
        // HOME is saved and then pointed into the test root, so a server started here keeps its
        // per-user files there; TearDown sets it back.
        oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        vlm::HostOS = "Linux x64";
        // The trailing slash matters: the tool's path is built by appending "adb" to this string.
        vlm::tmpDirPath = (root_ / "work").string() + "/";
        // port_ serves as the private server's port and defaultPort_ as the default port that
        // another installation would use.
        port_ = freePort();
        defaultPort_ = freePort();
    }
    void TearDown() override {
        // Whatever still listens on either port is asked to quit, and then the spawned child is
        // terminated and reaped, so no server outlives the test.
        for (int port : {port_, defaultPort_}) {
            if (listening(port)) hostRequest(port, "host:kill");
        }
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            ::waitpid(child_, nullptr, 0);
        }
        vlm::resetGlobalsForTest();
        ::setenv("HOME", oldHome_.c_str(), 1);
        // Removed only after every server has been stopped and HOME restored.
        fs::remove_all(root_);
    }

    void deployTools() {
        // Extracts the Linux tool bundle into the working folder; the tests that need a real adb
        // call this first.
        ASSERT_EQ(vlm::unzipBundle(vlm::bundleForHost("Linux x64"), vlm::tmpDirPath, false), 0);
        ASSERT_TRUE(fs::exists(vlm::tmpDirPath + "adb"));
    }

    // A server of ours that an earlier run left behind, in the foreground so its process
    // can be watched.
    void startLeftOverServer() {
        const std::string adb = vlm::tmpDirPath + "adb";
        const std::string listen = "tcp:localhost:" + std::to_string(port_);
        // nodaemon keeps adb in the foreground on the private port, so child_ is the server
        // process itself and childRunning can watch it.
        const char* argv[] = {adb.c_str(), "-L", listen.c_str(), "nodaemon", "server", nullptr};
        const std::string log = (root_ / "server.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server's stderr goes to server.log in the test root, truncated at each start.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int rc = ::posix_spawn(&child_, adb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
        // Polls up to 100 times at 100 ms, about 10 s, until the server answers with the expected
        // version; the assert after the loop fails the test if it never does.
        for (int i = 0; i < 100 && !answersVersion(port_, kAdbVersion); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(answersVersion(port_, kAdbVersion));
    }

    // waitpid with WNOHANG returns 0 while the child still runs; once it has exited it is reaped,
    // and from then on this gives false.
    bool childRunning() const { return child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == 0; }

    fs::path root_;
    std::string oldHome_;
    int port_ = 0;
    int defaultPort_ = 0;
    pid_t child_ = -1;
};

TEST_F(ServerStartTest, StartsItsOwnServerWhenNothingAnswers) {
    deployTools();
    // The virtual clock records each wait that ADBStart asks for; an empty list means it never had
    // to wait.
    VirtualClock clock;

    const auto [version, failed] = vlm::ADBStart(port_, defaultPort_);

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(version, kAdbVersion);
    EXPECT_EQ(vlm::gError, 0);
    ASSERT_TRUE(vlm::adbClient.has_value());
    EXPECT_EQ(vlm::adbClient->port(), port_);
    EXPECT_TRUE(answersVersion(port_, kAdbVersion));
    // The server the kill had to start on the default port is gone again.
    EXPECT_FALSE(listening(defaultPort_));
    EXPECT_TRUE(clock.waits().empty());
}

TEST_F(ServerStartTest, StopsAnotherServerAndKeepsOursRunning) {
    deployTools();
    startLeftOverServer();
    // Another server on the default port reports version 39, while ours, from startLeftOverServer,
    // already answers with 41 on port_.
    sim::Simulator other(scenario(nlohmann::json::array(), {{"server", {{"version", 39}}}}));
    other.start(defaultPort_);
    VirtualClock clock;

    const auto [version, failed] = vlm::ADBStart(port_, defaultPort_);

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(version, kAdbVersion);
    EXPECT_TRUE(other.waitStopped(std::chrono::seconds(5)));  // stopped by host:kill
    EXPECT_TRUE(childRunning());  // used without a restart
    EXPECT_TRUE(clock.waits().empty());
}

// deployTools is not called, so the working folder holds no adb.
TEST_F(ServerStartTest, MissingAdbFails3001WithoutWaiting) {
    VirtualClock clock;

    const auto [version, failed] = vlm::ADBStart(port_, defaultPort_);

    EXPECT_EQ(failed, 1);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(vlm::gError, 3001);
    EXPECT_FALSE(vlm::adbClient.has_value());
    EXPECT_FALSE(listening(defaultPort_));
    EXPECT_FALSE(listening(port_));
    EXPECT_TRUE(clock.waits().empty());
}

TEST_F(ServerStartTest, ServerThatNeverAnswersFails3003AfterFivePasses) {
    // A server that refuses the version query and survives kills, and an adb that only
    // notes how it was started.
    sim::Simulator stuck(scenario(nlohmann::json::array(),
                                  {{"server", {{"keep_serving_after_kill", true}}},
                                   {"faults", nlohmann::json::array({{{"service", "host:version"},
                                                                      {"action", "fail"}}})}}));
    // stuck takes the private port, fails every host:version query and keeps serving after
    // host:kill, so no pass can succeed.
    stuck.start(port_);
    const std::string log = (root_ / "starts.log").string();
    {
        // The stream is in its own block so that it is closed and flushed before the file is made
        // executable; the script adds one line of its arguments to starts.log for each run.
        std::ofstream script(vlm::tmpDirPath + "adb");
        script << "#!/bin/sh\necho \"$*\" >> '" << log << "'\n";
    }
    // owner_all replaces the mode with read, write and execute for the owner only, which is enough
    // for ADBStart to run the script.
    fs::permissions(vlm::tmpDirPath + "adb", fs::perms::owner_all);
    VirtualClock clock;

    const auto [version, failed] = vlm::ADBStart(port_, defaultPort_);

    EXPECT_EQ(failed, 1);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(vlm::gError, 3003);
    // Ten recorded waits of 2 s each for the five passes, that is two waits per pass.
    EXPECT_EQ(clock.waits(), std::vector<std::chrono::milliseconds>(10, std::chrono::seconds(2)));
    int versions = 0, kills = 0;
    // host:kill gets no answer, so the simulator may read the last one after the pass has
    // ended; give it a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Recounts all records from scratch every 10 ms until five kills are seen or 5 s have passed.
    for (;;) {
        versions = kills = 0;
        for (const auto& r : stuck.records()) {
            versions += r.value("service", "") == "host:version";
            kills += r.value("service", "") == "host:kill";
        }
        if (kills >= 5 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Six version queries against five kills and five starts, one query more than there are
    // passes.
    EXPECT_EQ(versions, 6);
    EXPECT_EQ(kills, 5);
    EXPECT_EQ(countLines(log, "-L tcp:localhost:" + std::to_string(port_) + " start-server"), 5);
}

}  // namespace
