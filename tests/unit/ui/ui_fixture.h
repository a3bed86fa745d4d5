#pragma once
// A headless application with the program's layout; the test thread acts as the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sequence/globals.h"
#include "tui/app.h"
#include "ui/banners.h"
#include "ui/layout.h"
#include "ui/status.h"

namespace vlm::testing {

class HeadlessUI : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobalsForTest();
        resetStatusForTest();
        app.setHeadlessSize(200, 60);
        uiApp = &app;
        constructBaseUI(&app);
    }
    void TearDown() override {
        setRedrawRequester(nullptr);
        setBannerObserver(nullptr);
        setQuestionAnswerer(nullptr);
        uiApp = nullptr;
        ui_pages = nullptr;
        ui_modal = nullptr;
        info_box = nullptr;
        main_box = nullptr;
        resetGlobalsForTest();
        resetStatusForTest();
    }

    // Runs queued updates on this thread until done() or a time limit.
    template <typename Done>
    bool pumpUntil(Done done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app.runPending();
        return true;
    }

    tui::App app;
};

}  // namespace vlm::testing
