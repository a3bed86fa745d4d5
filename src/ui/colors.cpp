/*
 * Maps status levels to colours for three places through one shared switch; the info panel, the
 * events panel and the banners differ only in the colour of the neutral gray level.
 */
#include "ui/colors.h"

#include "ui/status.h"

namespace vlm {
namespace {

// Levels 0..4 look the same everywhere; the gray level and unknown levels differ.
tui::Color commonLevelColor(int level, tui::Color grayLevel) {
    // Error and critical share red, and any unlisted level gives blue.
    switch (level) {
        case InfoNeutal: return tui::colors::White;
        case InfoNormal: return tui::colors::Green;
        case InfoWaring: return tui::colors::Orange;
        case InfoError:
        case InfoCritical: return tui::colors::Red;
        case InfoNeutralGray: return grayLevel;
        default: return tui::colors::Blue;
    }
}

}  // namespace

tui::Color infoPanelLevelColor(int level) { return commonLevelColor(level, tui::colors::Gray); }
tui::Color eventsPanelLevelColor(int level) { return commonLevelColor(level, tui::colors::Blue); }
tui::Color bannerLevelColor(int level) { return commonLevelColor(level, tui::colors::Blue); }

}  // namespace vlm
