// hu-sim: serves a scenario as an adb server with head units attached, until SIGINT/SIGTERM
// or, unless kept serving, host:kill.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "simulator.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: hu-sim [--port N] [--record FILE] [--keep-serving] SCENARIO.json\n");
}

}  // namespace

int main(int argc, char** argv) {
    int port = sim::Simulator::kDefaultPort;
    std::string recordFile, scenarioFile;
    bool keepServing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || p < 0 || p > 65535) return usage(), 2;
            port = static_cast<int>(p);
        } else if (a == "--record" && i + 1 < argc) {
            recordFile = argv[++i];
        } else if (a == "--keep-serving") {
            keepServing = true;
        } else if (a == "-h" || a == "--help") {
            return usage(), 0;
        } else if (!a.empty() && a[0] != '-' && scenarioFile.empty()) {
            scenarioFile = a;
        } else {
            return usage(), 2;
        }
    }
    if (scenarioFile.empty()) return usage(), 2;

    // Signals are taken synchronously below; block them before any thread starts.
    // A shell starts background jobs with SIGINT ignored; an ignored signal never turns up in
    // sigtimedwait, so restore the default first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        sim::Simulator simulator = sim::Simulator::fromFile(scenarioFile);
        if (keepServing) simulator.setKeepServingAfterKill(true);
        if (!recordFile.empty()) simulator.setRecordFile(recordFile);
        const int bound = simulator.start(port);
        std::printf("hu-sim listening on 127.0.0.1:%d\n", bound);
        std::fflush(stdout);
        const timespec tick{0, 100 * 1000 * 1000};
        while (simulator.serving()) {
            const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) break;
        }
        simulator.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hu-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
