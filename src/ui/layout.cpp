/*
 * Builds the main screen and draws its two live panels. constructBaseUI assembles a grid of logo,
 * title, events box and info box inside a page set with a hidden modal page, and stores raw
 * pointers to them in globals that the banner code also uses. The panel draw functions lock the
 * status mutex and read InfoData, InfoEvents and OngoingEvent, with names on the left, results on
 * the right and dot leaders between them. connectRedrawToApp routes redraw requests through the
 * app's posted queue.
 */
#include "ui/layout.h"

#include <charconv>
#include <mutex>

#include "sequence/globals.h"
#include "tui/grid.h"
#include "tui/modal.h"
#include "tui/pages.h"
#include "tui/text.h"
#include "ui/colors.h"
#include "ui/status.h"

namespace vlm {

const char* const kLogo =
    "  .------------------------.  \n"
    " /   V  E  L  M  O  R  A    \\ \n"
    " \\   android permissions    / \n"
    "  '------------------------'  \n";

const char* const kTitleRow = "Корректор android-разрешений \tдля Li Auto  Версия:1.15";

namespace {

using tui::Align;
using tui::printText;

// The horizontal box-drawing line drawn under each panel heading.
constexpr char32_t kRule = U'\u2500';

// Both ends are inclusive, and fromX greater than toX draws nothing; the background is set to
// black.
void drawRun(tui::CellBuffer& screen, int y, int fromX, int toX, char32_t ch) {
    for (int x = fromX; x <= toX; ++x) screen.set(x, y, ch, tui::colors::DarkGray, tui::colors::Black);
}

void drawDots(tui::CellBuffer& screen, int y, int fromX, int toX) { drawRun(screen, y, fromX, toX, U'.'); }

std::string fixed1(double value) {
    char buf[64];
    // Locale-independent: the decimal separator is always a full stop.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    // On failure the text is "?" rather than a partial number.
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace

// Views built here are centred, and the tab in the title row becomes four blanks through TextView.
std::shared_ptr<tui::TextView> newPrimitive(const std::string& text) {
    auto view = std::make_shared<tui::TextView>();
    view->setAlign(Align::Center);
    view->setText(text);
    return view;
}

// For megabytes, a progress of 5242880 of 10485760 gives "5.0 / 10.0 Mb (50.0 %)". An unknown
// scale type gives "PROG".
std::string progressText(std::uint64_t progress, std::uint64_t fullScale, int scaleType) {
    switch (scaleType) {
        case InfoScaleType_percent: return std::to_string(progress) + " %";
        case InfoScaleType_secondsticker: return std::to_string(progress) + " s";
        case InfoScaleType_megabytes: {
            double done = static_cast<double>(progress);
            double all = static_cast<double>(fullScale);
            // A fullScale of 0 would divide by zero; drawEventsPanel raises it to 1 before
            // calling.
            return fixed1(done / 1048576.0) + " / " + fixed1(all / 1048576.0) + " Mb (" + fixed1(done / all * 100.0) + " %)";
        }
        default: return "PROG";
    }
}

tui::Rect drawInfoPanel(tui::CellBuffer& screen, int x, int y, int width, int height) {
    (void)height;  // the panel does not scroll: rows that do not fit run on below it
    printText(screen, "Информация ", x + 1, y, width - 2, Align::Center, tui::colors::White);
    drawRun(screen, y + 1, x + 3, x + width - 4, kRule);
    // The lock is held for the whole loop, so code that takes the same mutex cannot change the
    // rows mid-draw.
    std::lock_guard lock(statusMutex());
    int line = 2;
    for (const InfoElement& row : InfoData) {
        auto name = tui::decodeUtf8(row.infoName);
        auto result = tui::decodeUtf8(row.infoResult);
        int ln = static_cast<int>(name.size());
        int lr = static_cast<int>(result.size());
        tui::Color color = infoPanelLevelColor(row.infoLevel);
        // A name or result wider than the panel interior shows a warning instead of the row.
        if (ln > width - 2 || lr > width - 2) {
            // Drawn in this line; the next row goes over it.
            printText(screen, "РАСШИРЬ!", x + 1, y + line, ln, Align::Left, tui::colors::Red);
            continue;
        }
        printText(screen, name, x + 1, y + line, ln, Align::Left, tui::colors::White);
        // The row fits on one line when name plus result is below width-4: with width 30 they may
        // total at most 25, which leaves three dots. Otherwise the result moves to the next line,
        // right-aligned, with dots filling both lines.
        if (ln + lr < width - 4) {
            printText(screen, result, x + 1, y + line, width - 2, Align::Right, color);
            drawDots(screen, y + line, x + ln + 1, x + width - lr - 2);
            line += 1;
        } else {
            drawDots(screen, y + line, x + ln + 1, x + width - 2);
            printText(screen, result, x + 1, y + line + 1, width - 2, Align::Right, color);
            drawDots(screen, y + line + 1, x + 1, x + width - lr - 2);
            line += 2;
        }
    }
    return tui::Rect{x, y, 0, 0};
}

tui::Rect drawEventsPanel(tui::CellBuffer& screen, int x, int y, int width, int height) {
    printText(screen, "Процесс коррекции разрешений", x + 1, y, width - 2, Align::Center, tui::colors::White);
    drawRun(screen, y + 1, x + 3, x + width - 4, kRule);
    int line = 2;
    // A narrow or short panel gets a warning in the rule row, and the list starts one row lower.
    if (width < 90 || height < 10) {
        printText(screen, "=РЕКОМЕНДУЕТСЯ УВЕЛИЧИТЬ РАЗМЕР ЭТОГО ОКНА=", x + 1, y + 1, width - 2, Align::Center,
                  tui::colors::Orange);
        line = 3;
    }
    std::lock_guard lock(statusMutex());
    int count = static_cast<int>(InfoEvents.size());
    // Only the newest events that fit are shown. With height 20, 30 events start at index 14 and
    // fill rows 2 to 17, which leaves row 18 for the ongoing event.
    int first = std::max(0, count - height + 4);
    for (int i = first; i < count; ++i) {
        const InfoElement& event = InfoEvents[static_cast<std::size_t>(i)];
        auto name = tui::decodeUtf8(event.infoName);
        auto result = tui::decodeUtf8(event.infoResult);
        int ln = static_cast<int>(name.size());
        int lr = static_cast<int>(result.size());
        printText(screen, name, x + 1, y + line, ln, Align::Left, tui::colors::White);
        printText(screen, result, x + 1, y + line, width - 2, Align::Right, eventsPanelLevelColor(event.infoLevel));
        drawDots(screen, y + line, x + ln + 1, x + width - lr - 2);
        line += 1;
    }
    // With no ongoing event, the row after the events is blanked.
    if (OngoingEvent.infoName.empty()) {
        drawRun(screen, y + line, x, x + width - 1, U' ');
    } else {
        // A zero full scale for megabytes is set to 1 here, under the lock, before progressText
        // divides by it.
        if (OngoingEvent.infoScaleType == InfoScaleType_megabytes && OngoingEvent.infoProgressTFull == 0)
            OngoingEvent.infoProgressTFull = 1;
        auto name = tui::decodeUtf8(OngoingEvent.infoName);
        auto progress = tui::decodeUtf8(
            progressText(OngoingEvent.infoProgress, OngoingEvent.infoProgressTFull, OngoingEvent.infoScaleType));
        int ln = static_cast<int>(name.size());
        int lp = static_cast<int>(progress.size());
        printText(screen, name, x + 1, y + line, ln, Align::Left, tui::colors::LightCyan);
        printText(screen, progress, x + 1, y + line, width - 2, Align::Right, tui::colors::Yellow);
        drawDots(screen, y + line, x + ln + 1, x + width - lp - 2);
    }
    return tui::Rect{x, y, 0, 0};
}

void constructBaseUI(tui::App* app) {
    auto logo = newPrimitive(kLogo);
    auto title = newPrimitive(kTitleRow);
    auto mainBox = std::make_shared<tui::Box>();
    mainBox->setDrawFunction(drawEventsPanel);
    auto infoBox = std::make_shared<tui::Box>();
    infoBox->setDrawFunction(drawInfoPanel);

    auto grid = std::make_shared<tui::Grid>();
    // Rows give four lines to the logo, the rest to the panels and one to the title; the columns
    // split 5:2 between the events and the info.
    grid->setRows({tui::TrackSize::fixed(4), tui::TrackSize::parts(1), tui::TrackSize::fixed(1)});
    grid->setColumns({tui::TrackSize::parts(5), tui::TrackSize::parts(2)});
    grid->setBorders(true);
    grid->addItem(logo, 0, 0, 1, 2, 0, 0, false);
    grid->addItem(title, 2, 0, 1, 2, 1, 0, false);
    grid->addItem(mainBox, 1, 0, 1, 1, 0, 0, true);
    grid->addItem(infoBox, 1, 1, 1, 1, 0, 0, false);

    auto modal = std::make_shared<tui::Modal>();
    auto pages = std::make_shared<tui::Pages>();
    // Both pages fill the container; the modal page starts hidden, and the banner functions later
    // replace and show it.
    pages->addPage("main", grid, true, true);
    pages->addPage("modal", modal, true, false);

    // The globals hold raw pointers, while the shared pointers in grid and pages keep the widgets
    // alive.
    info_box = infoBox.get();
    main_box = mainBox.get();
    ui_modal = modal.get();
    ui_pages = pages.get();
    app->setRoot(pages);
}

void connectRedrawToApp(tui::App* app) {
    // Each redraw request is posted to the app and waits until the drawing is done.
    setRedrawRequester([app] { app->postAndWait([app] { app->draw(); }); });
}

}  // namespace vlm
