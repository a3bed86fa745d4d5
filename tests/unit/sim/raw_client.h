#pragma once
// A minimal adb host-protocol client for poking the simulator byte by byte in tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace simtest {

class Raw {
public:
    explicit Raw(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};  // a stuck server fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect failed");
    }
    ~Raw() { ::close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void sendRaw(const std::string& b) { (void)!::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
    void send(const std::string& req) {
        char len[8];
        std::snprintf(len, sizeof len, "%04zx", req.size());
        sendRaw(len + req);
    }
    // Up to n bytes (fewer when the peer closes or the 5 s timeout passes).
    std::string read(std::size_t n) {
        std::string out;
        char buf[65536];
        while (out.size() < n) {
            const std::size_t want = std::min(sizeof buf, n - out.size());
            const ssize_t r = ::recv(fd_, buf, want, 0);
            if (r <= 0) break;
            out.append(buf, static_cast<std::size_t>(r));
        }
        return out;
    }
    std::string readAll() { return read(std::string::npos / 2); }

private:
    int fd_ = -1;
};

inline std::string query(int port, const std::string& req) {
    Raw r(port);
    r.send(req);
    return r.readAll();
}

// "OKAY" + output of a shell command on a unit, or the FAIL answer.
inline std::string shell(int port, const std::string& serial, const std::string& cmd) {
    Raw r(port);
    r.send("host:transport:" + serial);
    const std::string st = r.read(4);
    if (st != "OKAY") return st + r.readAll();
    r.send("shell:" + cmd);
    return r.readAll();
}

inline std::string u32le(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Pushes data over sync and returns the 8-byte verdict (or what came instead).
inline std::string push(int port, const std::string& serial, const std::string& path,
                        const std::string& data, uint32_t mode = 0600, uint32_t mtime = 1700000000) {
    Raw r(port);
    r.send("host:transport:" + serial);
    if (r.read(4) != "OKAY") return "no transport";
    r.send("sync:");
    if (r.read(4) != "OKAY") return "no sync";
    const std::string arg = path + "," + std::to_string(mode);
    std::string msg = "SEND" + u32le(static_cast<uint32_t>(arg.size())) + arg;
    for (std::size_t off = 0; off < data.size() || off == 0; off += 65536) {
        const std::string chunk = data.substr(off, 65536);
        msg += "DATA" + u32le(static_cast<uint32_t>(chunk.size())) + chunk;
        if (data.empty()) break;
    }
    msg += "DONE" + u32le(mtime);
    r.sendRaw(msg);
    std::string verdict = r.read(8);
    if (verdict.size() == 8 && verdict.compare(0, 4, "FAIL") == 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(verdict.data() + 4);
        verdict += r.read(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::size_t>(b[3]) << 24);
    }
    r.sendRaw("QUIT" + u32le(0));
    return verdict;
}

}  // namespace simtest
