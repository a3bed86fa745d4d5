#pragma once
// The colours of the status levels, one column per place that shows them.
#include "tui/color.h"

namespace vlm {

tui::Color infoPanelLevelColor(int level);
tui::Color eventsPanelLevelColor(int level);
tui::Color bannerLevelColor(int level);

}  // namespace vlm
