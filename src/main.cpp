// The program's entry: builds the screen, starts the refresher and the main sequence, and runs
// the event loop on the main thread until the program ends.
#include <clocale>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "hosttools/exe_path.h"
#include "sequence/globals.h"
#include "sequence/main_sequence.h"
#include "tui/app.h"
#include "ui/layout.h"
#include "ui/status.h"

int main(int, char** argv) {
    vlm::captureStartInfo(argv[0]);  // the program file's path is worked out from these
    std::setlocale(LC_ALL, "");
    // Lives until the process ends; the background tasks use it to the last moment.
    static tui::App app;
    vlm::uiApp = &app;
    vlm::constructBaseUI(&app);
    vlm::connectRedrawToApp(&app);

    std::thread(vlm::installUIRunner).detach();
    std::thread(vlm::mainSequenceTask).detach();

    tui::RunResult result = app.run();
    // The tasks may still be running: end without static destructors under their feet.
    if (!result.ok()) {
        std::fprintf(stderr, "vlm-perms: %s\n", result.error.c_str());
        std::fflush(nullptr);
        _exit(1);
    }
    std::fflush(nullptr);
    _exit(0);
}
