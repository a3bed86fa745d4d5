#pragma once
// One TCP connection to an adb server on 127.0.0.1. Connecting never waits longer than
// kConnectTimeout, writes never raise SIGPIPE, and reads may be bounded by a receive timeout
// (host queries) or left unbounded (shell output, which a slow unit may take long to print).
#include <chrono>
#include <cstddef>
#include <string>

#include "adb/result.h"

namespace adb::detail {

inline constexpr std::chrono::milliseconds kConnectTimeout{10000};
// Bound for one-shot host queries: a live server answers them at once.
inline constexpr std::chrono::milliseconds kReplyTimeout{30000};
// A write that makes no progress for this long means the other side is gone.
inline constexpr std::chrono::milliseconds kSendStallTimeout{120000};

class Connection {
public:
    // Connects to 127.0.0.1:port (not "localhost", which may resolve to ::1 first).
    static Result<Connection> open(int port);
    // Takes over a stream socket that is already connected (one end of a socketpair when
    // the framing is driven without a server).
    static Connection adopt(int fd) { return Connection(fd); }

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // 0 turns the limit off.
    Status setReceiveTimeout(std::chrono::milliseconds timeout);

    Status sendAll(const void* data, std::size_t size);
    // Sends a small header and a payload in one go, without copying the payload.
    Status sendAll(const void* head, std::size_t headSize, const void* body, std::size_t bodySize);
    // Fails on end of stream before size bytes arrived.
    Status readExact(void* data, std::size_t size);
    // Everything until the peer closes.
    Result<std::string> readToEnd();

    void close();
    int fd() const { return fd_; }

private:
    explicit Connection(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace adb::detail
