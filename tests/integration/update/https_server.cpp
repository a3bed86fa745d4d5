#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace vlmtest {
namespace {

// Reason phrases for the statuses the tests use; any other status gets the word "Status".
const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Status";
    }
}

// SSL_write may write less than asked, so this loops until every byte is out; any result at or
// below zero counts as a failure.
bool sslWriteAll(SSL* ssl, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

HttpsServer::HttpsServer(const TestPki& pki, Handler handler, bool neverAnswer)
    : handler_(std::move(handler)), neverAnswer_(neverAnswer) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // On any setup failure the constructor returns with listenFd_ still -1, so started() reports
    // false.
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, pki.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pki.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        return;
    }
    ctx_ = ctx;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads it back for port_.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    // Started last, after ctx_ and listenFd_ are set, because acceptLoop and serve read them.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpsServer::~HttpsServer() {
    // Joining the accept thread first stops connections_ from growing while it is walked below.
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutting down the open sockets wakes serve threads that are blocked in SSL_accept or
        // SSL_read, so the joins can return.
        for (const int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms poll timeout bounds how long the loop takes to see stopping_.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        openFds_.push_back(fd);
        // The descriptor is registered under the lock before its thread exists, so the destructor
        // can always shut it down.
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsServer::serve(int fd) {
    // Drops the descriptor from openFds_ under the lock before closing it, so the destructor never
    // shuts down a number that was closed and reused.
    auto forget = [this, fd] {
        std::lock_guard lock(mutex_);
        openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
        ::close(fd);
    };
    if (neverAnswer_) {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        forget();
        return;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    std::string head;
    bool ok = SSL_accept(ssl) == 1;
    // Reads until the blank line that ends the headers; any request body is left unread.
    while (ok && head.find("\r\n\r\n") == std::string::npos) {
        char buf[4096];
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) ok = false;
        else head.append(buf, static_cast<std::size_t>(n));
    }
    if (ok) {
        // From "GET /installer/x HTTP/1.1" this takes the method "GET" and the path
        // "/installer/x".
        const std::size_t sp1 = head.find(' ');
        const std::size_t sp2 = head.find(' ', sp1 + 1);
        const std::string method = head.substr(0, sp1);
        const std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so requests() lists the request whatever the reply
            // is.
            requests_.push_back(method + " " + path);
        }
        const Reply reply = handler_(method, path);
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // Content-Length is always the full body size, also for HEAD and for cut replies.
        if (reply.withContentLength) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        // With cutAfter 10 and a 32-byte body, 10 bytes go out after headers that promise 32.
        if (method != "HEAD") out += reply.body.substr(0, reply.cutAfter.value_or(reply.body.size()));
        ok = sslWriteAll(ssl, out);
        // A cut reply skips the TLS close notification, so the client sees the connection end
        // abruptly.
        if (ok && !reply.cutAfter) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    forget();
}

}  // namespace vlmtest
