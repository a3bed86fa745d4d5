#pragma once
// A TCP relay between the ADB client and the simulated car that cuts a connection off once
// its client has sent a given number of bytes: the cable pulled in the middle of a transfer.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace faulttest {

class CuttingRelay {
public:
    // Listens on a free port of 127.0.0.1 and relays to upstreamPort. The relay's window is
    // kept small, so a sender cannot park a whole transfer in socket buffers.
    CuttingRelay(int upstreamPort, std::size_t cutAfterBytes);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    int port() const { return port_; }
    // Bytes that the cut connection had passed on when it was cut; 0 while none was cut.
    std::size_t cutAt() const { return cutAt_.load(); }

private:
    void acceptLoop();
    void relay(int client);

    int upstreamPort_;
    std::size_t cutAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> cutAt_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace faulttest
