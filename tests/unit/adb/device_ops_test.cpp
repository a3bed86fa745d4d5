// Device operations against scripted servers: the exact requests and the sync stream.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <optional>

#include "adb/client.h"
#include "unit/adb/fake_server.h"
#include "unit/adb/temp_dir.h"

namespace {

using adbtest::FakeServer;
using adb::DeviceState;

// The adb path points to a script that only exits with status 1, so the results come from the fake
// server on the given port. create's result is dereferenced unchecked.
adb::Client makeClient(const adbtest::TempDir& dir, int port) {
    return *adb::Client::create(dir.write("adb", "#!/bin/sh\nexit 1\n", 0755), port);
}

TEST(DeviceStateQuery, RepliesAndFailures) {
    adbtest::TempDir dir;
    struct Case {
        std::string reply;
        std::optional<DeviceState> want;  // nullopt: an error
    };
    // Replies are OKAY or FAIL, four hex digits of length, then the payload, e.g. 000c is 12, the
    // length of "unauthorized". FAIL or an empty reply means Disconnected rather than an error; a
    // payload shorter than its length, an unknown word or a bad prefix is an error.
    const Case table[] = {
        {"OKAY0006device", DeviceState::Online},
        {"OKAY0007offline", DeviceState::Offline},
        {"OKAY000cunauthorized", DeviceState::Unauthorized},
        {"OKAY0000", DeviceState::Disconnected},
        {"FAIL0019device 'HU9f' not found", DeviceState::Disconnected},
        {"FAIL00a7device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set", DeviceState::Disconnected},
        {"", DeviceState::Disconnected},  // closed without a word
        {"OKAY000abootloader", std::nullopt},
        {"OKAY0006dev", std::nullopt},  // payload cut short
        {"HUH?", std::nullopt},
    };
    for (const auto& c : table) {
        std::string request;
        std::atomic<bool> done{false};
        FakeServer server([&](int fd) {
            request = adbtest::readRequest(fd);
            adbtest::writeAll(fd, c.reply);
            done = true;
        });
        auto r = makeClient(dir, server.port()).device("HU9f").state();
        // An empty reply sends nothing back, so only this flag orders the handler's write.
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The request as readRequest returns it: host-serial, the serial, then get-state.
        EXPECT_EQ(request, "host-serial:HU9f:get-state");
        ASSERT_EQ(r.ok(), c.want.has_value()) << c.reply << ": " << r.error();
        if (c.want) {
            EXPECT_EQ(*r, *c.want) << c.reply;
        }
    }
}

// Nothing listens on a free port, and that is reported as Disconnected with no error.
TEST(DeviceStateQuery, NoServerAtAllIsDisconnectedWithoutError) {
    adbtest::TempDir dir;
    auto r = makeClient(dir, adbtest::freePort()).device("HU9f").state();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, DeviceState::Disconnected);
}

TEST(RunCommand, SwitchesTransportThenRunsTheQuotedLine) {
    adbtest::TempDir dir;
    std::vector<std::string> requests;
    // Two OKAYs answer the transport switch and then the shell request. The output is over 100000
    // bytes, so the client must keep reading until the connection closes.
    FakeServer server([&](int fd) {
        requests.push_back(adbtest::readRequest(fd));
        adbtest::writeAll(fd, "OKAY");
        requests.push_back(adbtest::readRequest(fd));
        adbtest::writeAll(fd, "OKAY");
        adbtest::writeAll(fd, "line 1\n");
        adbtest::writeAll(fd, std::string(100000, 'x'));
    });
    auto out = makeClient(dir, server.port()).device("HU9f").runCommand("pm", {"grant", "com.a", "x;y"});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, "line 1\n" + std::string(100000, 'x'));
    // The argument "x;y" arrives quoted, as buildCommandLine makes it.
    EXPECT_EQ(requests, (std::vector<std::string>{"host:transport:HU9f", "shell:pm grant com.a 'x;y'"}));
}

TEST(RunCommand, RefusalsAndEarlyCloseAreErrors) {
    adbtest::TempDir dir;
    // The answer to the transport switch, then the answer to the shell request (if asked).
    const std::pair<std::string, std::optional<std::string>> replies[] = {
        {"FAIL0019device 'HU9f' not found", std::nullopt},  // transport refused
        {"OKAY", "FAIL0006closed"},                          // shell refused by the unit
        {"OKAY", std::nullopt},                              // closed before the shell answered
    };
    for (const auto& reply : replies) {
        // Named references, not structured bindings: clang 14 cannot capture those.
        const std::string& first = reply.first;
        const std::optional<std::string>& second = reply.second;
        FakeServer server([&](int fd) {
            adbtest::readRequest(fd);
            adbtest::writeAll(fd, first);
            if (second) {
                adbtest::readRequest(fd);
                adbtest::writeAll(fd, *second);
            }
        });
        auto out = makeClient(dir, server.port()).device("HU9f").runCommand("getprop", {"ro.x"});
        ASSERT_FALSE(out.ok()) << first;
        EXPECT_FALSE(out.error().empty());
    }
    // An empty command also fails, here with nothing listening on port 1.
    EXPECT_FALSE(makeClient(dir, 1).device("HU9f").runCommand("", {}).ok());
}

// Every sync message has a 4-byte id and a little-endian 32-bit value; for SEND and DATA the value
// is the body length, and for DONE it is the mtime.
struct SyncMessage {
    std::string id;
    std::uint32_t value;
    std::string body;  // SEND and DATA only
};

// Splits a client's sync stream into its messages.
std::vector<SyncMessage> parseSync(const std::string& s) {
    std::vector<SyncMessage> out;
    std::size_t i = 0;
    while (i + 8 <= s.size()) {
        SyncMessage m{s.substr(i, 4), 0, {}};
        // Builds the value from byte 3 down to byte 0, e.g. bytes 00 00 01 00 give 65536.
        for (int b = 3; b >= 0; --b) m.value = (m.value << 8) | static_cast<unsigned char>(s[i + 4 + b]);
        i += 8;
        if (m.id == "SEND" || m.id == "DATA") {
            m.body = s.substr(i, m.value);
            i += m.value;
        }
        out.push_back(m);
    }
    // Fewer than eight bytes left after the last whole message show up as a TRAILING entry, so
    // tests that count messages notice them.
    if (i != s.size()) out.push_back({"TRAILING", 0, s.substr(i)});
    return out;
}

// Serves transport and sync:, then keeps every byte the client sends, answering nothing.
struct SyncSink {
    std::vector<std::string> requests;
    std::string stream;
    std::atomic<bool> done{false};
    // The server starts as soon as SyncSink is built; it is declared after requests, stream and
    // done so those exist before its handler can touch them.
    FakeServer server{[this](int fd) {
        requests.push_back(adbtest::readRequest(fd));
        adbtest::writeAll(fd, "OKAY");
        requests.push_back(adbtest::readRequest(fd));
        adbtest::writeAll(fd, "OKAY");
        // Reads until the client closes the connection; done is set only after stream is filled.
        stream = adbtest::readToEnd(fd);
        done = true;
    }};
    void waitDone() const {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST(OpenWrite, SendsSendDataChunksAndDone) {
    adbtest::TempDir dir;
    SyncSink sink;
    std::string data;
    // The values cycle through 0..250 with period 251, which no chunk size here divides, so
    // reordered or repeated chunks change the joined bytes.
    for (std::size_t i = 0; i < 300000; ++i) data += static_cast<char>((i * 7919) % 251);
    {
        auto w = makeClient(dir, sink.server.port())
                     .device("HU9f")
                     .openWrite("/data/local/tmp/a.apk", 0100644, 1700000000);
        ASSERT_TRUE(w.ok()) << w.error();
        // Writes of awkward sizes: below, across and well beyond one chunk.
        std::size_t pos = 0;
        // The sizes sum to exactly 300000.
        for (std::size_t n : {1000, 70000, 65536, 3, 163461}) {
            ASSERT_TRUE((*w)->write(data.data() + pos, n).ok());
            pos += n;
        }
        ASSERT_EQ(pos, data.size());
        ASSERT_TRUE((*w)->close().ok());
        // A write after close must fail.
        EXPECT_FALSE((*w)->write("x", 1).ok());
    }
    // The writer was destroyed at the end of the block above, before this wait.
    sink.waitDone();
    EXPECT_EQ(sink.requests, (std::vector<std::string>{"host:transport:HU9f", "sync:"}));
    auto msgs = parseSync(sink.stream);
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs.front().id, "SEND");
    EXPECT_EQ(msgs.front().body, "/data/local/tmp/a.apk,420");
    EXPECT_EQ(msgs.back().id, "DONE");
    EXPECT_EQ(msgs.back().value, 1700000000u);
    std::string joined;
    // Every message between SEND and DONE must be DATA holding 1 to 65536 bytes.
    for (std::size_t i = 1; i + 1 < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].id, "DATA");
        EXPECT_LE(msgs[i].body.size(), 65536u);
        EXPECT_GT(msgs[i].body.size(), 0u);
        joined += msgs[i].body;
    }
    EXPECT_TRUE(joined == data) << "pushed bytes differ";
}

// With no writes, the stream still holds one zero-length DATA. When openWrite gets no mtime, DONE
// carries the current time, checked against readings taken before and after.
TEST(OpenWrite, EmptyFileGetsOneEmptyDataAndDoneCarriesNow) {
    adbtest::TempDir dir;
    SyncSink sink;
    std::int64_t before = std::time(nullptr);
    {
        auto w = makeClient(dir, sink.server.port()).device("S").openWrite("/x", 0644);
        ASSERT_TRUE(w.ok()) << w.error();
        ASSERT_TRUE((*w)->close().ok());
    }
    std::int64_t after = std::time(nullptr);
    sink.waitDone();
    auto msgs = parseSync(sink.stream);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].body, "/x,420");
    EXPECT_EQ(msgs[1].id, "DATA");
    EXPECT_EQ(msgs[1].value, 0u);
    EXPECT_EQ(msgs[2].id, "DONE");
    EXPECT_GE(static_cast<std::int64_t>(msgs[2].value), before);
    EXPECT_LE(static_cast<std::int64_t>(msgs[2].value), after);
}

TEST(OpenWrite, RefusedSyncOrOverlongPathIsAnError) {
    adbtest::TempDir dir;
    FakeServer server([](int fd) {
        adbtest::readRequest(fd);
        adbtest::writeAll(fd, "OKAY");
        adbtest::readRequest(fd);
        adbtest::writeAll(fd, "FAIL0006closed");
    });
    auto client = makeClient(dir, server.port());
    auto refused = client.device("S").openWrite("/x", 0644);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("closed"), std::string::npos) << refused.error();
    // A path of 1101 bytes is refused.
    EXPECT_FALSE(client.device("S").openWrite("/" + std::string(1100, 'a'), 0644).ok());
}

}  // namespace
