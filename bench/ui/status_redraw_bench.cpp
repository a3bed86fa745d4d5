// One status operation, from the change to the end of the redraw it waits for, with the event
// loop drawing the program's layout on a 200x60 pseudo-terminal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "sequence/globals.h"
#include "tui/app.h"
#include "ui/layout.h"
#include "ui/status.h"

namespace {

// The program's screen on a pseudo-terminal whose other end is read and dropped.
class ScreenOnPty {
public:
    ScreenOnPty() {
        winsize ws{};
        ws.ws_col = 200;
        ws.ws_row = 60;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) std::abort();
        in_ = fdopen(slave, "r");
        out_ = fdopen(dup(slave), "w");
        drain_ = std::thread([this] {
            char buf[65536];
            while (!stop_.load()) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(master_, buf, sizeof buf) <= 0) break;
            }
        });
        tui::AppOptions options;
        options.input = in_;
        options.output = out_;
        options.terminalType = "xterm-256color";
        app_ = std::make_unique<tui::App>(options);
        vlm::uiApp = app_.get();
        vlm::constructBaseUI(app_.get());
        vlm::connectRedrawToApp(app_.get());
        loop_ = std::thread([this] {
            tui::RunResult r = app_->run();
            if (!r.ok()) std::fprintf(stderr, "event loop: %s\n", r.error.c_str());
        });
        // A typical screen: a few facts, a page of finished events, one event in progress.
        const char* facts[][2] = {{"Host OS", "Linux x64"}, {"Интернет", "ДА"}, {"Версия скрипта", "Актуальная"},
                                  {"Версия ADB", "1.0.41"}, {"VIN", "LW433B12345678901"}};
        for (auto& f : facts) vlm::addInfoData(f[0], f[1], vlm::InfoNormal);
        for (int i = 0; i < 40; ++i) {
            vlm::addEventData("Выдача разрешений com.velmora.app" + std::to_string(i), 0, 100, 0);
            vlm::finishEventData("OK", vlm::InfoNormal);
        }
        vlm::addEventData("Выдача разрешений", 0, 100, vlm::InfoScaleType_percent);
    }
    ~ScreenOnPty() {
        app_->stop();
        loop_.join();
        vlm::setRedrawRequester(nullptr);
        vlm::uiApp = nullptr;
        stop_ = true;
        drain_.join();
        std::fclose(in_);
        std::fclose(out_);
        close(master_);
    }

private:
    int master_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread drain_;
    std::unique_ptr<tui::App> app_;
    std::thread loop_;
};

void BM_ProgressOperationWithRedraw(benchmark::State& state) {
    ScreenOnPty screen;
    std::uint64_t progress = 0;
    for (auto _ : state) vlm::progessEventData(++progress % 100);
}
BENCHMARK(BM_ProgressOperationWithRedraw)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// The part of it that is drawing the cell buffer alone, without a terminal.
void BM_DrawLayoutIntoCellBuffer(benchmark::State& state) {
    tui::App app;
    app.setHeadlessSize(200, 60);
    vlm::constructBaseUI(&app);
    for (auto _ : state) {
        app.draw();
        benchmark::DoNotOptimize(app.screen().at(0, 0));
    }
}
BENCHMARK(BM_DrawLayoutIntoCellBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
