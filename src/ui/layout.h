#pragma once
// The program's one screen: logo, events panel, information panel and title row in a grid
// (page "main"), and the page "modal" for the banners.
#include <memory>
#include <string>

#include "tui/app.h"
#include "tui/box.h"
#include "tui/text_view.h"

namespace vlm {

extern const char* const kLogo;      // 4 lines of 30 characters, each ending in a line break
extern const char* const kTitleRow;

// Builds the layout once on app, stores info_box, main_box, ui_modal and ui_pages, and makes
// the page container the app's root.
void constructBaseUI(tui::App* app);

// A text view with centred lines showing text.
std::shared_ptr<tui::TextView> newPrimitive(const std::string& text);

// The panels' draw functions. They read the status records under their lock; the events panel
// also replaces a zero full scale of a megabytes event by 1.
tui::Rect drawInfoPanel(tui::CellBuffer& screen, int x, int y, int width, int height);
tui::Rect drawEventsPanel(tui::CellBuffer& screen, int x, int y, int width, int height);

// The progress text of the event in progress (the full scale already made non-zero).
std::string progressText(std::uint64_t progress, std::uint64_t fullScale, int scaleType);

// Makes every redraw request of the status operations a full redraw on app's UI thread that
// the caller waits for.
void connectRedrawToApp(tui::App* app);

}  // namespace vlm
