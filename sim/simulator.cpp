/*
 * Implements the public Simulator on top of Impl. The constructor loads and checks the scenario;
 * start() binds a loopback listener and runs acceptLoop on its own thread, and that loop gives
 * each client a thread registered in the connections map under stateMutex. Shutdown sets stopping,
 * wakes the poll through the eventfd and shuts down open sockets; stop() then joins the accept
 * thread and every connection thread. Queries read the live model under modelMutex and return
 * copies. Records get a time relative to start() and are kept in memory and optionally appended to
 * a file.
 */
#include "simulator.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace sim {

using nlohmann::json;

Simulator::Simulator(json scenario, const std::string& baseDir)
    : impl_(std::make_unique<Impl>(loadScenario(scenario, baseDir))) {}

Simulator Simulator::fromFile(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read scenario " + path);
    json j;
    try {
        j = json::parse(f);
    } catch (const json::exception& e) {
        throw std::runtime_error("scenario " + path + ": " + e.what());
    }
    // The folder of the absolute path is passed on, so a relative expected_apk resolves next to
    // the scenario file and not next to the current folder.
    return Simulator(std::move(j), std::filesystem::absolute(path).parent_path().string());
}

// A moved-from Simulator holds a null impl_, which is why stop() checks for it.
Simulator::Simulator(Simulator&&) noexcept = default;
Simulator& Simulator::operator=(Simulator&& other) noexcept {
    if (this != &other) {
        // The current server is stopped first because its threads capture the old Impl by
        // reference; they must be joined before that Impl is destroyed by the assignment.
        stop();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

Simulator::~Simulator() { stop(); }

int Simulator::start(int port) {
    Impl& d = *impl_;
    // Starting again after stop() works, because stop() joins the accept thread and acceptLoop
    // resets listenFd to -1.
    if (d.listenFd >= 0 || d.acceptThread.joinable())
        throw std::runtime_error("simulator already started");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        const std::string err = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + err);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    d.listenFd = fd;
    d.wakeFd = ::eventfd(0, EFD_CLOEXEC);
    d.stopping = false;
    d.startTime = std::chrono::steady_clock::now();
    {
        std::lock_guard lk(d.stateMutex);
        // servingFlag is set before the thread starts, so serving() is already true when start()
        // returns.
        d.servingFlag = true;
    }
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
    return ntohs(addr.sin_port);
}

void Simulator::stop() {
    if (!impl_) return;
    Impl& d = *impl_;
    d.beginShutdown();
    if (d.acceptThread.joinable()) d.acceptThread.join();
    // The map is swapped out under the lock and the threads are joined without it, since each
    // connection thread takes stateMutex as it ends and would deadlock against a held lock.
    std::map<int, Impl::Connection> conns;
    {
        std::lock_guard lk(d.stateMutex);
        conns.swap(d.connections);
    }
    for (auto& [id, c] : conns)
        if (c.thread.joinable()) c.thread.join();
    if (d.wakeFd >= 0) {
        ::close(d.wakeFd);
        d.wakeFd = -1;
    }
}

bool Simulator::serving() const {
    std::lock_guard lk(impl_->stateMutex);
    return impl_->servingFlag;
}

bool Simulator::waitStopped(std::chrono::milliseconds timeout) const {
    std::unique_lock lk(impl_->stateMutex);
    return impl_->stateCv.wait_for(lk, timeout, [this] { return !impl_->servingFlag; });
}

std::vector<json> Simulator::records() const {
    std::lock_guard lk(impl_->recordMutex);
    return impl_->recordList;
}

bool Simulator::killed() const { return impl_->killedFlag; }

void Simulator::setRecordFile(const std::string& path) {
    std::lock_guard lk(impl_->recordMutex);
    impl_->recordFile.close();
    impl_->recordFile.clear();
    // Append mode keeps lines already in the file.
    impl_->recordFile.open(path, std::ios::app);
    if (!impl_->recordFile) throw std::runtime_error("cannot write record file " + path);
}

void Simulator::setKeepServingAfterKill(bool keep) { impl_->keepServing = keep; }

std::optional<PushedFile> Simulator::pushedFile(const std::string& serial,
                                                const std::string& path) const {
    std::lock_guard lk(impl_->modelMutex);
    const Unit* u = impl_->scenario.findUnit(serial);
    if (!u) return std::nullopt;
    auto it = u->files.find(path);
    if (it == u->files.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Simulator::packages(const std::string& serial, int user) const {
    std::lock_guard lk(impl_->modelMutex);
    if (const Unit* u = impl_->scenario.findUnit(serial))
        for (const User& us : u->users)
            if (us.id == user) return us.packages;
    return {};
}

std::vector<std::string> Simulator::granted(const std::string& serial, int user,
                                            const std::string& package) const {
    std::lock_guard lk(impl_->modelMutex);
    if (const Unit* u = impl_->scenario.findUnit(serial))
        if (auto it = u->grants.find({user, package}); it != u->grants.end()) return it->second;
    return {};
}

// ---------------------------------------------------------------------------------------------

void Simulator::Impl::acceptLoop() {
    while (!stopping) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The 500 ms timeout lets finished connections be reaped and stopping be checked even when
        // no client connects.
        const int r = ::poll(fds, 2, 500);
        reapFinished();
        // A poll error other than EINTR ends the loop, which then clears servingFlag just as a
        // stop would.
        if (r < 0 && errno != EINTR) break;
        if (stopping) break;
        if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The lock is held while the entry is created, so the new thread's final step, which takes
        // the same lock, always finds its entry, and beginShutdown sees the fd.
        std::lock_guard lk(stateMutex);
        const int id = nextConnection++;
        Connection& c = connections[id];
        c.fd = fd;
        c.thread = std::thread([this, id, fd] {
            serveConnection(fd);
            std::lock_guard lk2(stateMutex);
            auto it = connections.find(id);
            // The entry is gone when stop() has already swapped the map away.
            if (it != connections.end()) {
                it->second.done = true;
                // fd is set to -1 under the lock before close, so beginShutdown never shuts down a
                // descriptor number that was closed and perhaps reused.
                it->second.fd = -1;
            }
            ::close(fd);
        });
    }
    ::close(listenFd);
    listenFd = -1;
    std::lock_guard lk(stateMutex);
    // The flag is cleared after the listener closes, whether the loop ended through stop() or
    // host:kill, and waitStopped callers are woken.
    servingFlag = false;
    stateCv.notify_all();
}

void Simulator::Impl::reapFinished() {
    std::vector<std::thread> finished;
    {
        std::lock_guard lk(stateMutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->second.done) {
                // Finished threads are collected under the lock and joined after it is released.
                finished.push_back(std::move(it->second.thread));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& t : finished) t.join();
}

void Simulator::Impl::beginShutdown() {
    // stopping is set before the eventfd write, so the woken poll sees it and leaves the loop.
    stopping = true;
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(wakeFd, &one, sizeof one);
    }
    std::lock_guard lk(stateMutex);
    // Cut open connections (a hanging shell, a client still reading) as a dying server would.
    for (auto& [id, c] : connections)
        if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    // The notify also wakes pause() sleepers, so a slow fault ends early on shutdown.
    stateCv.notify_all();
}

void Simulator::Impl::pause(int ms) {
    std::unique_lock lk(stateMutex);
    stateCv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void Simulator::Impl::record(json r) {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    json full = {{"time", t}};
    // Keys of r overwrite the ones already in full, so for example
    // record({{"service","host:version"}}) made 0.25 s after start() gives
    // {"service":"host:version","time":0.25}.
    full.update(r);
    std::lock_guard lk(recordMutex);
    if (recordFile.is_open()) {
        recordFile << full.dump() << '\n';
        // Each line is flushed, so the file can be read while the server still runs.
        recordFile.flush();
    }
    recordList.push_back(std::move(full));
}

std::optional<FaultRule> Simulator::Impl::takeFault(const std::string& serial,
                                                    const std::string& request,
                                                    const std::vector<std::string>* argv) {
    std::lock_guard lk(modelMutex);
    // Rules are tried in scenario order and the first match wins; a rule whose times reached 0 is
    // used up and skipped.
    for (FaultRule& f : scenario.faults) {
        if (f.times == 0) continue;
        if (!f.serial.empty() && f.serial != serial) continue;
        // A rule with a command matches only a shell argv beginning with it, so ["pm","install"]
        // matches pm install -r x.apk; other rules match on a prefix of the request, and an empty
        // service matches every request.
        if (!f.command.empty()) {
            if (!argv || argv->size() < f.command.size() ||
                !std::equal(f.command.begin(), f.command.end(), argv->begin()))
                continue;
        } else if (request.compare(0, f.service.size(), f.service) != 0) {
            continue;
        }
        // -1 is never decremented, so such a rule applies every time; the returned copy carries
        // the count after this use.
        if (f.times > 0) --f.times;
        return f;
    }
    return std::nullopt;
}

bool Simulator::Impl::applyFault(Wire& w, const FaultRule& f, bool rawReply) {
    if (f.action == "fail") {
        w.fail(f.message);
    } else if (f.action == "close") {
        // nothing: the connection closes without a reply
    } else if (f.action == "hang") {
        // With rawReply the client is first sent OKAY, then the connection is held until the
        // client closes it or shutdown cuts it.
        if (rawReply) w.okay();
        w.drainUntilClosed();
    } else if (f.action == "reply") {
        // rawReply picks OKAY followed by the bare output over okayWith.
        rawReply ? (w.okay() && w.write(f.output)) : w.okayWith(f.output);
    } else if (f.action == "slow") {
        pause(f.delayMs);
        // Slow with no output returns false so the normal answer follows the delay; with output it
        // answers after the delay and ends the request.
        if (f.output.empty()) return false;
        rawReply ? (w.okay() && w.write(f.output)) : w.okayWith(f.output);
    } else {
        return false;  // "reject" acts later, on the sync verdict
    }
    return true;
}

}  // namespace sim
