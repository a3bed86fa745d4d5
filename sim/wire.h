#pragma once
// Byte-level helpers for one client connection of the simulated server.
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class Wire {
public:
    explicit Wire(int fd) : fd_(fd) {}

    // False when the peer closed or the socket failed before n bytes arrived.
    bool readExact(std::size_t n, std::string& out);
    bool readU32(std::uint32_t& v);
    // A framed request: four hex digits, then that many bytes. Empty on a malformed length
    // ("0000" or non-hex), which a real server answers by closing.
    std::optional<std::string> readRequest();

    bool write(const std::string& bytes);
    bool okay() { return write("OKAY"); }
    bool okayWith(const std::string& payload) { return write("OKAY" + hex4(payload.size()) + payload); }
    bool fail(const std::string& message) { return write("FAIL" + hex4(message.size()) + message); }
    // Blocks until the peer closes (or the socket is shut down); discards what arrives.
    void drainUntilClosed();

    static std::string hex4(std::size_t n);
    static std::string u32le(std::uint32_t v);

private:
    int fd_;
};

}  // namespace sim
