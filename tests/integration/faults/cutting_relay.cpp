/*
 * Runs a loopback TCP relay that opens one upstream connection per accepted client and forwards
 * bytes both ways on a worker thread. Once a client has sent cutAfter bytes, both sides of that
 * connection are reset. The constructor binds to a kernel-chosen port and starts the accept
 * thread. open_, guarded by mutex_, lists the sockets in use so the destructor can wake the
 * workers, and cutAt_ publishes the count of a cut connection.
 */
#include "cutting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace faulttest {
namespace {

// The first value is the receive buffer inherited by accepted sockets. The second is the segment
// size and also the size of the relay's read buffer.
constexpr int kSmallBuffer = 4096;
constexpr int kSmallSegment = 1024;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Closes with a reset, as a connection torn down under the sender.
void reset(int fd) {
    // Linger on with a zero timeout makes close send a reset and drop unsent data, instead of a
    // normal FIN.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE; returns false on an error or a zero-byte send.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CuttingRelay::CuttingRelay(int upstreamPort, std::size_t cutAfterBytes)
    : upstreamPort_(upstreamPort), cutAfter_(cutAfterBytes) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("relay: socket");
    // Accepted sockets inherit these: a small receive buffer and small segments keep the
    // sender's buffers small too.
    int small = kSmallBuffer;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int segment = kSmallSegment;
    ::setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    // Port 0 lets the kernel choose, and getsockname then reads back the chosen port into port_.
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("relay: cannot listen");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

CuttingRelay::~CuttingRelay() {
    // Shutting the listener down makes a blocked accept4 fail, and acceptLoop then sees stopping_
    // and returns.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Uses shutdown rather than close because the workers still own these descriptors. The
        // wake-up makes poll report them, recv returns 0 or an error, and each worker ends and
        // closes its own sockets.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Only the acceptor appends to workers_, and it has already been joined, so the list no longer
    // changes here.
    for (auto& w : workers_) w.join();
    ::close(listener_);
}

void CuttingRelay::acceptLoop() {
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, client] { relay(client); });
    }
}

void CuttingRelay::relay(int client) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(upstreamPort_);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (upstream >= 0) ::close(upstream);
        reset(client);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        open_.push_back(upstream);
    }
    std::size_t fromClient = 0;
    bool cut = false;
    char buffer[kSmallSegment];
    while (!stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        // The 100 ms timeout lets the loop recheck stopping_ even when no data arrives.
        if (::poll(p, 2, 100) < 0) break;
        if (p[0].revents) {
            // Never more than the cut allows: the rest stays with the sender.
            const std::size_t room = std::min(sizeof buffer, cutAfter_ - fromClient);
            const ssize_t n = ::recv(client, buffer, room, 0);
            if (n <= 0 || !sendAll(upstream, buffer, static_cast<std::size_t>(n))) break;
            fromClient += static_cast<std::size_t>(n);
            if (fromClient >= cutAfter_) {
                cut = true;
                break;
            }
        }
        if (p[1].revents) {
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(n))) break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Entries are removed before the sockets are closed, so the destructor never shuts down a
        // descriptor number the system has already reused.
        open_.erase(std::remove_if(open_.begin(), open_.end(), [&](int fd) { return fd == client || fd == upstream; }),
                    open_.end());
    }
    if (cut) {
        // Let the sender run into full buffers before the line goes dead under it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set only after the pause, so cutAt() reads 0 until the reset is about to happen.
        cutAt_ = fromClient;
        reset(client);
        reset(upstream);
        return;
    }
    ::close(client);
    ::close(upstream);
}

}  // namespace faulttest
