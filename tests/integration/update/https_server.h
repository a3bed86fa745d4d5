#pragma once
// A small HTTPS server on 127.0.0.1 for the update client's tests. Each request is answered
// by the test's handler; every connection is closed after one answer.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_pki.h"

namespace vlmtest {

struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool withContentLength = true;     // false: the body ends where the connection does
    std::optional<std::size_t> cutAfter;  // send only this many body bytes, then drop the line
};

using Handler = std::function<Reply(const std::string& method, const std::string& path)>;

class HttpsServer {
public:
    // neverAnswer: connections are accepted and then left alone, not even the TLS handshake
    // is answered.
    HttpsServer(const TestPki& pki, Handler handler, bool neverAnswer = false);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool started() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;  // https://127.0.0.1:<port><path>
    // "METHOD /path" of every request so far, in order.
    std::vector<std::string> requests() const;

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    bool neverAnswer_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> openFds_;
    std::vector<std::string> requests_;
};

}  // namespace vlmtest
