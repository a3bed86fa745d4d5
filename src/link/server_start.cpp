#include "link/server_start.h"

#include <chrono>
#include <string>

#include "sequence/clock.h"

namespace vlm {

namespace {
constexpr int kStartPasses = 5;
constexpr std::chrono::seconds kStartPause{2};
}  // namespace

std::pair<int, int> ADBStart(int port, int defaultPort) {
    std::string adbPath = tmpDirPath + "adb";
    if (HostOS == "Windows x64") adbPath += ".exe";

    // No other server may hold the units' USB connections. When nothing answers on the
    // default port the client starts a server there first, so a successful kill always
    // leaves that port free.
    if (auto other = adb::Client::create(adbPath, defaultPort)) (void)other->killServer();

    auto own = adb::Client::create(adbPath, port);
    if (!own) {
        adbClient.reset();
        gError = 3001;
        return {0, 1};
    }
    adbClient = std::move(own).value();

    // Normally the first query starts the server through the client and succeeds at once;
    // the passes are for a server that is up but does not answer.
    for (int retry = 0; retry < kStartPasses; ++retry) {
        if (adbClient->serverVersion()) break;
        (void)adbClient->killServer();
        waitFor(kStartPause);
        (void)adbClient->startServer();
        waitFor(kStartPause);
    }

    auto version = adbClient->serverVersion();
    if (!version) {
        gError = 3003;
        return {0, 1};
    }
    return {*version, 0};
}

}  // namespace vlm
