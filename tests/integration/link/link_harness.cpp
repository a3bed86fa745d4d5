/*
 * Helpers that build scenario JSON, find a port, fake sleeping and read the status records for the
 * link tests. SimCar resets the globals and status, starts the simulator on a port it picks and
 * points vlm::adbClient at it; its destructor resets again and stops the simulator. VirtualClock
 * swaps the sleep function for one that only records the requested duration, so waits cost no
 * time. The readers copy InfoData, InfoEvents and OngoingEvent under statusMutex.
 */
#include "link_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "sequence/clock.h"
#include "sequence/globals.h"

namespace linktest {

nlohmann::json unit(const std::string& serial, nlohmann::json extra) {
    // The counter is never reset, so each unit in the test binary gets a new path: "1-1", "1-2"
    // and so on.
    static int next = 1;
    nlohmann::json u = {{"serial", serial}, {"usb", "1-" + std::to_string(next++)},
                        {"product", "HU_SS2"}, {"model", "LI_HU"}, {"device", "msmnile_gvmq"}};
    // Keys in extra overwrite the defaults; {"usb", nullptr} replaces the path with null.
    for (auto& [k, v] : extra.items()) u[k] = v;
    return u;
}

nlohmann::json scenario(nlohmann::json units, nlohmann::json extra) {
    nlohmann::json s = {{"units", std::move(units)}};
    for (auto& [k, v] : extra.items()) s[k] = v;
    return s;
}

// Binding port 0 lets the system choose a port, and getsockname reads it back in network order.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Shared by the clock and the installed sleep function; the mutex guards waits against sleeps from
// any thread.
struct VirtualClock::State {
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
};

VirtualClock::VirtualClock() : state_(std::make_shared<State>()) {
    // The lambda holds its own shared_ptr, so the record lives as long as the installed function.
    vlm::setSleepFunction([s = state_](std::chrono::milliseconds d) {
        std::lock_guard lock(s->mutex);
        s->waits.push_back(d);
    });
}

VirtualClock::~VirtualClock() { vlm::setSleepFunction({}); }

std::vector<std::chrono::milliseconds> VirtualClock::waits() const {
    std::lock_guard lock(state_->mutex);
    return state_->waits;
}

// Three 2 s waits, for example, give 6000 ms.
std::chrono::milliseconds VirtualClock::total() const {
    std::chrono::milliseconds sum{0};
    for (auto d : waits()) sum += d;
    return sum;
}

SimCar::SimCar(const nlohmann::json& scenario) {
    vlm::resetGlobalsForTest();
    vlm::resetStatusForTest();
    sim_ = std::make_unique<sim::Simulator>(scenario);
    // Port 0 lets the simulator choose; the port it returns is what the client connects to.
    port_ = sim_->start(0);
    auto client = adb::Client::create("/bin/false", port_);
    if (!client) throw std::runtime_error("client: " + client.error());
    vlm::adbClient = std::move(client).value();
}

SimCar::~SimCar() {
    vlm::resetGlobalsForTest();
    sim_->stop();
}

// An empty serial matches any unit, and a record with no service matches only an empty prefix.
int SimCar::count(const std::string& servicePrefix, const std::string& serial) const {
    int n = 0;
    for (const auto& r : sim_->records()) {
        const std::string service = r.value("service", "");
        if (!service.starts_with(servicePrefix)) continue;
        if (!serial.empty() && r.value("serial", "") != serial) continue;
        ++n;
    }
    return n;
}

std::vector<nlohmann::json> SimCar::shells(const std::string& serial) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : sim_->records()) {
        if (r.value("service", "") == "shell" && r.value("serial", "") == serial) out.push_back(r);
    }
    return out;
}

// Returns copies taken under the lock, so later status changes do not affect them.
std::vector<vlm::InfoElement> rows(const std::string& name) {
    std::lock_guard lock(vlm::statusMutex());
    std::vector<vlm::InfoElement> out;
    for (const auto& r : vlm::InfoData) {
        if (r.infoName == name) out.push_back(r);
    }
    return out;
}

std::optional<vlm::InfoElement> row(const std::string& name) {
    auto all = rows(name);
    EXPECT_EQ(all.size(), 1u) << "rows named " << name;
    // The failure above is non-fatal, so callers still need to check the optional before using it.
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

std::vector<vlm::InfoElement> events() {
    std::lock_guard lock(vlm::statusMutex());
    return vlm::InfoEvents;
}

vlm::OngoingInfoElement ongoing() {
    std::lock_guard lock(vlm::statusMutex());
    return vlm::OngoingEvent;
}

}  // namespace linktest
