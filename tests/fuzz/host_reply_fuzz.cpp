// The host-protocol reply framing on arbitrary server bytes: status word, FAIL message and
// length-prefixed body, read from one end of a socketpair while the other end holds the
// bytes and then closes. The first input byte picks the conversation (a host query, a
// get-state or a device listing); a model of the framing written here says what each read
// must give.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adb/device_state.h"
#include "adb/devices_list.h"
#include "adb/framing.h"
#include "fuzz_check.h"

namespace {

using adb::detail::Connection;
using adb::detail::StatusReply;

std::optional<unsigned> hex4(std::string_view s) {
    if (s.size() < 4) return std::nullopt;
    unsigned v = 0;
    for (char c : s.substr(0, 4)) {
        int d = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// What a length-prefixed read at the start of s must give; nullopt for an error.
std::optional<std::string> modelBody(std::string_view s) {
    auto n = hex4(s);
    if (!n || s.size() - 4 < *n) return std::nullopt;
    return std::string(s.substr(4, *n));
}

// Puts the bytes into one end of a socketpair and closes its writing side; the other end
// becomes the connection. Returns how many bytes went in (all unless the buffer is full).
std::size_t serve(std::string_view bytes, std::optional<Connection>& conn) {
    int sv[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
    std::size_t put = 0;
    while (put < bytes.size()) {
        ssize_t n = ::send(sv[1], bytes.data() + put, bytes.size() - put, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    ::close(sv[1]);  // the client sees the end of the stream after the bytes
    conn.emplace(Connection::adopt(sv[0]));
    return put;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    std::optional<Connection> conn;
    reply = reply.substr(0, serve(reply, conn));

    const std::string_view word = reply.substr(0, reply.size() < 4 ? 0 : 4);
    const std::string_view rest = reply.substr(word.size());
    if (kind == 1) {
        // A get-state reads the status word itself: FAIL means a unit not there.
        auto status = adb::detail::readStatus(*conn);
        if (word.empty()) {
            FUZZ_CHECK(!status.ok() && !status.error().empty());
            return 0;
        }
        FUZZ_CHECK(status.ok());
        if (word == "FAIL") {
            FUZZ_CHECK(status->kind == StatusReply::Fail);
            auto msg = modelBody(rest);
            FUZZ_CHECK(status->text == (msg ? *msg : std::string("(no message)")));
            return 0;
        }
        if (word != "OKAY") {
            FUZZ_CHECK(status->kind == StatusReply::Other && status->text == word);
            return 0;
        }
        FUZZ_CHECK(status->kind == StatusReply::Okay);
    } else {
        // Host queries accept OKAY only; the server's FAIL message is kept in the error.
        auto okay = adb::detail::expectOkay(*conn, "host:devices-l");
        FUZZ_CHECK(okay.ok() == (word == "OKAY"));
        if (!okay) {
            FUZZ_CHECK(okay.error().starts_with("host:devices-l"));
            if (word == "FAIL")
                if (auto msg = modelBody(rest))
                    FUZZ_CHECK(okay.error().find(*msg) != std::string::npos);
            return 0;
        }
    }

    // The body that follows OKAY, and what its reader makes of it.
    auto body = adb::detail::readLengthPrefixed(*conn);
    auto want = modelBody(rest);
    FUZZ_CHECK(body.ok() == want.has_value());
    if (!body) {
        FUZZ_CHECK(!body.error().empty());
        return 0;
    }
    FUZZ_CHECK(*body == *want);
    if (kind == 1) {
        auto state = adb::detail::stateFromReply(*body);
        FUZZ_CHECK(state.ok() == (*body == "device" || *body == "offline" ||
                                  *body == "unauthorized" || body->empty()));
    } else if (kind == 2) {
        auto devices = adb::detail::parseDevicesList(*body);
        if (devices)
            for (const auto& d : *devices) FUZZ_CHECK(!d.serial.empty());
    }
    // Nothing past the body was consumed: the rest of the stream is still there.
    const std::size_t left = rest.size() - 4 - want->size();
    std::string tail(left + 1, '\0');
    FUZZ_CHECK(conn->readExact(tail.data(), left).ok());
    FUZZ_CHECK(std::string_view(tail.data(), left) == rest.substr(4 + want->size()));
    return 0;
}
