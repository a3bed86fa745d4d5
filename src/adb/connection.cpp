/*
 * Owns one loopback TCP socket to the adb server and moves bytes over it. open performs a
 * non-blocking connect bounded by kConnectTimeout, restores blocking mode and sets a send timeout.
 * setReceiveTimeout can then bound reads. Connection is move-only: the descriptor travels with the
 * object and is closed once, by close or the destructor. sendAll, readExact and readToEnd loop
 * until done, retry after EINTR, and turn timeout expiry (EAGAIN) into readable errors.
 */
#include "adb/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace adb::detail {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

Error sysError(const std::string& what, int err) {
    return Error{what + ": " + std::strerror(err)};
}

// For example, 1500 ms gives 1 s and 500000 µs. 0 ms gives a zero timeval, which SO_RCVTIMEO
// treats as no limit.
timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// Waits for a non-blocking connect to finish; 0 or the errno of the failure.
int finishConnect(int fd) {
    // The deadline is fixed once, so retries after EINTR shorten the remaining wait instead of
    // restarting it.
    auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ETIMEDOUT;
        int err = 0;
        socklen_t len = sizeof err;
        // Once the socket is writable, SO_ERROR holds the connect outcome: 0 on success, or an
        // errno such as ECONNREFUSED when nothing listens on the port.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }
}

}  // namespace

Result<Connection> Connection::open(int port) {
    const std::string where = "127.0.0.1:" + std::to_string(port);
    if (port <= 0 || port > 65535) return Error{"invalid port " + std::to_string(port)};

#ifdef SOCK_CLOEXEC
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    if (fd < 0) return sysError("cannot create socket", errno);
    Connection conn(fd);  // closes fd on every early return

#ifdef SO_NOSIGPIPE
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    int nodelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);

    // Non-blocking mode is needed only so that connect can be bounded. The saved flags are
    // restored once the connection is up.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return sysError("cannot configure socket", errno);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        err = errno;
        // After EINTR the connect keeps going in the background, so it is awaited the same way as
        // EINPROGRESS.
        if (err == EINPROGRESS || err == EINTR) err = finishConnect(fd);
    }
    if (err != 0) return sysError("cannot connect to " + where, err);

    if (::fcntl(fd, F_SETFL, flags) != 0) return sysError("cannot configure socket", errno);
    // The send timeout makes a peer that stops reading surface as EAGAIN in sendAll rather than
    // blocking forever.
    timeval stall = toTimeval(kSendStallTimeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
    return conn;
}

Connection::Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // The self-move guard stops the object from closing the descriptor it is about to take back.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 makes close idempotent and makes later I/O calls fail with "connection
        // is closed".
        fd_ = -1;
    }
}

Status Connection::setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv = toTimeval(timeout);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return sysError("cannot set receive timeout", errno);
    return okStatus();
}

Status Connection::sendAll(const void* data, std::size_t size) {
    return sendAll(data, size, nullptr, 0);
}

Status Connection::sendAll(const void* head, std::size_t headSize, const void* body,
                           std::size_t bodySize) {
    if (fd_ < 0) return Error{"connection is closed"};
    // head and body go out in one sendmsg without copying. iovec fields are non-const, but the
    // data is only read.
    iovec iov[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(body), bodySize}};
    int first = 0;
    while (first < 2) {
        // Empty segments are skipped. If both are empty, nothing is sent and the call succeeds.
        if (iov[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr msg{};
        msg.msg_iov = &iov[first];
        // Only the segments not yet fully sent are handed to sendmsg.
        msg.msg_iovlen = static_cast<decltype(msg.msg_iovlen)>(2 - first);
        ssize_t n = ::sendmsg(fd_, &msg, kSendFlags);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Error{"send timed out: the server stopped reading"};
            return sysError("send failed", errno);
        }
        auto sent = static_cast<std::size_t>(n);
        // Advances past partly sent data. For an 8-byte head and a 100-byte body, a return of 20
        // consumes the head, and the body then starts 12 bytes in with 88 left.
        while (first < 2 && sent >= iov[first].iov_len) {
            sent -= iov[first].iov_len;
            iov[first].iov_len = 0;
            ++first;
        }
        if (first < 2) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + sent;
            iov[first].iov_len -= sent;
        }
    }
    return okStatus();
}

Status Connection::readExact(void* data, std::size_t size) {
    if (fd_ < 0) return Error{"connection is closed"};
    auto* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd_, p + got, size - got, 0);
        // A return of 0 is end of stream. The error reports progress, for example "after 3 of 4
        // bytes".
        if (n == 0)
            return Error{"connection closed by the server after " + std::to_string(got) + " of " +
                         std::to_string(size) + " bytes"};
        if (n < 0) {
            if (errno == EINTR) continue;
            // This is how an expired receive timeout shows up.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Error{"no reply from the server"};
            return sysError("receive failed", errno);
        }
        got += static_cast<std::size_t>(n);
    }
    return okStatus();
}

Result<std::string> Connection::readToEnd() {
    if (fd_ < 0) return Error{"connection is closed"};
    std::string out;
    // A 64 KiB buffer on the stack per call. Output accumulates in out until the peer closes.
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Returns whatever was collected, which may be empty.
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Error{"no reply from the server"};
            return sysError("receive failed", errno);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace adb::detail
