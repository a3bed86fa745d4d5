// The client against scripted servers: request bytes, reply framing, and the start rule.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "adb/client.h"
#include "adb/framing.h"
#include "unit/adb/fake_server.h"
#include "unit/adb/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using adbtest::FakeServer;

// An executable that must not be needed: it fails if the client tries to start a server.
std::string failingExe(const adbtest::TempDir& dir) {
    // Mode 0755 makes the script pass the executable check in create. Because it exits 1, any
    // attempt to start a server through it shows up as a failure.
    return dir.write("adb", "#!/bin/sh\nexit 1\n", 0755);
}

// The length is written as four hex digits: "host:version" has 12 bytes, which gives "000c", and
// 0x1234 bytes give "1234". 0x10000 bytes do not fit in four digits and are refused. parseHex4
// accepts mixed case ("00aF" is 175) but rejects a non-hex digit and a short input.
TEST(Framing, RequestLengthIsFourHexDigits) {
    EXPECT_EQ(*adb::detail::frameRequest("host:version"), "000chost:version");
    EXPECT_EQ(adb::detail::frameRequest(std::string(0x1234, 'x'))->substr(0, 4), "1234");
    EXPECT_FALSE(adb::detail::frameRequest(std::string(0x10000, 'x')).ok());
    EXPECT_EQ(adb::detail::parseHex4("00aF"), 0xAFu);
    EXPECT_FALSE(adb::detail::parseHex4("00g0"));
    EXPECT_FALSE(adb::detail::parseHex4("123"));
}

// create checks the file itself: an executable regular file passes, while a missing path, a
// directory and a non-executable file fail, the last with a message. Nothing connects to port 5037
// here.
TEST(ClientCreate, NeedsAnExecutableRegularFile) {
    adbtest::TempDir dir;
    std::string exe = dir.write("adb", "#!/bin/sh\n", 0755);
    std::string plain = dir.write("plain", "x", 0644);
    EXPECT_TRUE(adb::Client::create(exe, 5037).ok());
    EXPECT_FALSE(adb::Client::create(dir.file("missing"), 5037).ok());
    EXPECT_FALSE(adb::Client::create(dir.path(), 5037).ok());
    auto r = adb::Client::create(plain, 5037);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
}

// The reply "OKAY", "0004", "0029" arrives in three writes 20 ms apart, cut across field borders,
// so the client must keep reading until each field is complete. The payload 0x29 is 41.
TEST(ServerVersion, ReadsRepliesSplitAcrossSegments) {
    adbtest::TempDir dir;
    std::string request;
    FakeServer server([&](int fd) {
        request = adbtest::readRequest(fd);
        adbtest::writeAll(fd, "OK");
        std::this_thread::sleep_for(20ms);
        adbtest::writeAll(fd, "AY00");
        std::this_thread::sleep_for(20ms);
        adbtest::writeAll(fd, "040029");
    });
    auto client = adb::Client::create(failingExe(dir), server.port());
    auto v = client->serverVersion();
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, 41);
    EXPECT_EQ(request, "host:version");
}

// Rows: "001f" is 31. A FAIL reply carries a framed message (0x0b = 11 bytes) that must appear in
// the error. A payload cut short must mention "closed". A missing length, the non-hex "zz", an
// empty payload, the unknown status "WHAT" and an empty reply all fail.
TEST(ServerVersion, RepliesThatAreNotAVersion) {
    adbtest::TempDir dir;
    struct Case {
        std::string reply;
        std::optional<int> want;
        std::string inError;
    };
    const Case table[] = {
        {"OKAY0004001f", 31, ""},
        {"FAIL000bbroken here", std::nullopt, "broken here"},
        {"OKAY0004002", std::nullopt, "closed"},
        {"OKAY", std::nullopt, ""},
        {"OKAY0002zz", std::nullopt, "zz"},
        {"OKAY0000", std::nullopt, ""},
        {"WHAT", std::nullopt, "WHAT"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : table) {
        // Each row gets a fresh server, destroyed at the end of its iteration, so every row has
        // its own port and connection.
        FakeServer server([&](int fd) {
            adbtest::readRequest(fd);
            adbtest::writeAll(fd, c.reply);
        });
        auto v = adb::Client::create(failingExe(dir), server.port())->serverVersion();
        ASSERT_EQ(v.ok(), c.want.has_value()) << c.reply;
        if (c.want) {
            EXPECT_EQ(*v, *c.want) << c.reply;
        } else {
            // find("") returns 0, so a row with an empty inError only asserts that the call
            // failed.
            EXPECT_NE(v.error().find(c.inError), std::string::npos) << c.reply << ": " << v.error();
        }
    }
}

TEST(ListDevices, SendsDevicesLAndParsesThePayload) {
    adbtest::TempDir dir;
    std::string request;
    const std::string list = "HU9f                   device usb:1-1 product:p model:m device:d transport_id:1\n";
    FakeServer server([&](int fd) {
        request = adbtest::readRequest(fd);
        char len[5];
        // "%04zx" prints the payload size as four lowercase hex digits, the same framing the
        // client uses. The 5-byte buffer holds the digits and the terminator.
        std::snprintf(len, sizeof len, "%04zx", list.size());
        adbtest::writeAll(fd, "OKAY" + std::string(len) + list);
    });
    auto r = adb::Client::create(failingExe(dir), server.port())->listDevices();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(request, "host:devices-l");
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].serial, "HU9f");
    EXPECT_EQ((*r)[0].usb, "1-1");
}

// The handler reads until the client closes, so "0009host:kill" (9 is the length of "host:kill")
// must be everything the client sends. The 5 s bound shows the client does not wait for a reply.
// done is polled because the handler finishes on the server thread after killServer returns.
TEST(KillServer, SendsKillAndDoesNotWaitForAnAnswer) {
    adbtest::TempDir dir;
    std::string received;
    std::atomic<bool> done{false};
    // Never answers; only the client's close ends the handler.
    FakeServer server([&](int fd) {
        received = adbtest::readToEnd(fd);
        done = true;
    });
    auto start = std::chrono::steady_clock::now();
    auto st = adb::Client::create(failingExe(dir), server.port())->killServer();
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    while (!done) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(received, "0009host:kill");
}

TEST(StartServer, RunsTheExecutableWithListenAddressAndReportsItsExit) {
    adbtest::TempDir dir;
    std::string args = dir.file("args");
    // The ok script writes each argument on its own line, so the expected text proves the client
    // ran "-L tcp:localhost:40123 start-server" with the port given to create. The bad script
    // exits 3, and that code must appear in the error.
    std::string ok = dir.write("adb-ok", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + args + "\n", 0755);
    std::string bad = dir.write("adb-bad", "#!/bin/sh\nexit 3\n", 0755);

    auto st = adb::Client::create(ok, 40123)->startServer();
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(adbtest::readFile(args), "-L\ntcp:localhost:40123\nstart-server\n");

    auto failed = adb::Client::create(bad, 40123)->startServer();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("3"), std::string::npos) << failed.error();
}

// freePort gives a port nobody listens on, so the first connect fails and the client must run the
// executable. The starter waits up to 400 × 25 ms for the "started" marker, then listens on that
// port and creates "listening", which releases the script's wait of up to 200 × 50 ms.
TEST(ConnectRule, StartsTheServerWhenNobodyListensThenConnectsOnce) {
    adbtest::TempDir dir;
    const int port = adbtest::freePort();
    // The fake "adb" signals that it runs and returns only once the test's server listens.
    std::string exe = dir.write(
        "adb",
        "#!/bin/sh\necho run >> " + dir.file("runs") + "\ntouch " + dir.file("started") +
            "\ni=0\nwhile [ ! -e " + dir.file("listening") +
            " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n",
        0755);
    // The server is built on the starter thread only after the script has run, and is destroyed at
    // the end of the test, after the join.
    std::optional<FakeServer> server;
    std::thread starter([&] {
        for (int i = 0; i < 400 && !adbtest::exists(dir.file("started")); ++i)
            std::this_thread::sleep_for(25ms);
        server.emplace([](int fd) {
            adbtest::readRequest(fd);
            adbtest::writeAll(fd, "OKAY00040029");
        }, port);
        std::ofstream(dir.file("listening")) << "";
    });
    auto v = adb::Client::create(exe, port)->serverVersion();
    starter.join();
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, 41);
    // A single "run" line shows the executable ran exactly once.
    EXPECT_EQ(adbtest::readFile(dir.file("runs")), "run\n");
}

// Nobody listens and the script exits 1, so the error must name both the failed connect and the
// failed start. The script must have run only once.
TEST(ConnectRule, FailsWithBothReasonsWhenTheStartDoesNotHelp) {
    adbtest::TempDir dir;
    std::string exe = dir.write("adb", "#!/bin/sh\necho run >> " + dir.file("runs") + "\nexit 1\n", 0755);
    auto v = adb::Client::create(exe, adbtest::freePort())->serverVersion();
    ASSERT_FALSE(v.ok());
    EXPECT_NE(v.error().find("cannot connect"), std::string::npos) << v.error();
    EXPECT_NE(v.error().find("start"), std::string::npos) << v.error();
    EXPECT_EQ(adbtest::readFile(dir.file("runs")), "run\n");
}

}  // namespace
