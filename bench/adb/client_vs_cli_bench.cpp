// Our ADB client against the stock adb command-line client, both talking to the head-unit
// simulator on loopback: (a) one shell command round trip, (b) a 29 MB push.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "adb/client.h"
#include "sim/simulator.h"
#include "unit/adb/temp_dir.h"

extern char** environ;

namespace {

constexpr const char* kAdbCli = "/usr/bin/adb";
constexpr const char* kSerial = "LIAUTO8155F0012f";
constexpr const char* kRemote = "/data/local/tmp/bench.apk";
constexpr std::size_t kPushSize = 29u * 1024 * 1024;

nlohmann::json car() {
    return {{"units", {{{"serial", kSerial}, {"usb", "1-1"}, {"product", "HU_SS2"},
                        {"states", {"device"}}}}}};
}

struct Setup {
    adbtest::TempDir dir;
    sim::Simulator sim{car()};
    // Pushes go to a simulator of their own, so that the record list the push benchmark
    // polls holds only pushes and stays short.
    sim::Simulator pushSim{car()};
    int port = 0;
    int pushPort = 0;
    std::string pushFile;
    std::optional<adb::Client> client;
    std::optional<adb::Client> pushClient;

    Setup() {
        // The CLI keeps its keys and log under HOME and TMPDIR: keep them in our folder.
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        port = sim.start(0);
        pushPort = pushSim.start(0);
        std::string data(kPushSize, '\0');
        std::uint32_t x = 2463534242u;
        for (auto& ch : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            ch = static_cast<char>(x);
        }
        pushFile = dir.write("bench.apk", data);
        // The simulator must answer before the CLI runs, or the CLI starts a real server.
        client.emplace(*adb::Client::create(kAdbCli, port));
        pushClient.emplace(*adb::Client::create(kAdbCli, pushPort));
        if (!client->serverVersion() || !pushClient->serverVersion())
            throw std::runtime_error("simulator does not answer");
    }

    std::size_t completedPushes() const {
        std::size_t n = 0;
        for (const auto& r : pushSim.records())
            if (r.value("service", "") == "sync:SEND" && r["push"].value("complete", false)) ++n;
        return n;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Runs the adb CLI with fixed words, output discarded; its exit status.
int runCli(int port, const std::vector<std::string>& words) {
    std::vector<std::string> args = {kAdbCli, "-L", "tcp:localhost:" + std::to_string(port),
                                     "-s", kSerial};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, kAdbCli, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void BM_ShellRoundTrip_OurClient(benchmark::State& state) {
    auto dev = setup().client->device(kSerial);
    for (auto _ : state) {
        auto out = dev.runCommand("true", {});
        if (!out) state.SkipWithError(out.error().c_str());
    }
}

void BM_ShellRoundTrip_AdbCli(benchmark::State& state) {
    setup();
    for (auto _ : state)
        if (runCli(setup().port, {"shell", "true"}) != 0) state.SkipWithError("adb shell failed");
}

void BM_Push29MB_OurClient(benchmark::State& state) {
    Setup& s = setup();
    auto dev = s.pushClient->device(kSerial);
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        std::size_t before = s.completedPushes();
        int fd = ::open(s.pushFile.c_str(), O_RDONLY);
        auto w = dev.openWrite(kRemote, 0644);
        if (!w || fd < 0) {
            state.SkipWithError("cannot open for writing");
            break;
        }
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            if (!(*w)->write(buf.data(), static_cast<std::size_t>(n))) state.SkipWithError("write failed");
        ::close(fd);
        (*w)->close();
        // Closing does not wait for the verdict; the CLI does. Count until the unit has it all.
        while (s.completedPushes() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPushSize));
}

void BM_Push29MB_AdbCli(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state)
        if (runCli(s.pushPort, {"push", s.pushFile, kRemote}) != 0) state.SkipWithError("adb push failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPushSize));
}

BENCHMARK(BM_ShellRoundTrip_OurClient)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShellRoundTrip_AdbCli)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Push29MB_OurClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Push29MB_AdbCli)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
