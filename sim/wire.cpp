/*
 * Blocking socket I/O for one connection of the simulated server, plus the two length encodings it
 * speaks: four hex digits in the host protocol and 32-bit little-endian numbers in the sync
 * stream. readExact and write loop until the whole count has moved, retrying after EINTR. Any
 * other error or end of stream gives false. readU32 and readRequest are built on readExact.
 */
#include "wire.h"

#include <cerrno>
#include <cstdio>

#include <sys/socket.h>

namespace sim {

bool Wire::readExact(std::size_t n, std::string& out) {
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            // On failure out is shrunk to the bytes that did arrive, so no zero padding from the
            // resize is left behind.
            out.resize(got);
            return false;
        }
    }
    return true;
}

bool Wire::readU32(std::uint32_t& v) {
    std::string b;
    if (!readExact(4, b)) return false;
    // Least significant byte first: bytes 10 00 00 00 give 16. The unsigned char casts keep bytes
    // of 0x80 and above from sign-extending.
    v = static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
    return true;
}

std::optional<std::string> Wire::readRequest() {
    std::string len;
    if (!readExact(4, len)) return std::nullopt;
    std::size_t n = 0;
    for (char c : len) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        n = n * 16 + static_cast<std::size_t>(d);
    }
    // A length of "0000" is treated as malformed, just like non-hex digits.
    if (n == 0) return std::nullopt;
    std::string payload;
    if (!readExact(n, payload)) return std::nullopt;
    return payload;
}

bool Wire::write(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE.
        const ssize_t w = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void Wire::drainUntilClosed() {
    char buf[4096];
    for (;;) {
        const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        // Only end of stream or a non-EINTR error stops the loop. Everything received is thrown
        // away.
        if (r > 0 || (r < 0 && errno == EINTR)) continue;
        return;
    }
}

std::string Wire::hex4(std::size_t n) {
    char buf[8];
    // Only the low 16 bits are kept: 300 gives "012c", and 0x12345 gives "2345".
    std::snprintf(buf, sizeof buf, "%04zx", n & 0xffff);
    return buf;
}

std::string Wire::u32le(std::uint32_t v) {
    std::string s(4, '\0');
    // For example, 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

}  // namespace sim
