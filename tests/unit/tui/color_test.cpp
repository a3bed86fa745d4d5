#include <gtest/gtest.h>

#include "tui/color.h"

namespace {

TEST(TerminalColorNumber, DirectColourThen256ThenBasic) {
    using namespace tui::colors;
    const int direct = 1 << 24;
    EXPECT_EQ(tui::terminalColorNumber(Orange, direct), 0xFFA500);
    EXPECT_EQ(tui::terminalColorNumber(Green, direct), 0x008000);
    // Palette colours keep their index where the palette exists.
    EXPECT_EQ(tui::terminalColorNumber(Green, 256), 2);
    EXPECT_EQ(tui::terminalColorNumber(Blue, 16), 12);
    EXPECT_EQ(tui::terminalColorNumber(Gray, 8), 7);  // no bright half: silver
    // Others: the nearest cube or gray entry, never the terminal-defined 0..15.
    EXPECT_EQ(tui::terminalColorNumber(Orange, 256), 214);      // ffaf00
    EXPECT_EQ(tui::terminalColorNumber(DarkGray, 256), 248);    // a8a8a8
    EXPECT_EQ(tui::terminalColorNumber(YellowGreen, 256), 113); // 87d75f
    EXPECT_EQ(tui::terminalColorNumber(LightCyan, 256), 195);   // d7ffff
    EXPECT_EQ(tui::terminalColorNumber(Orange, 16), 11);        // yellow
    EXPECT_EQ(tui::terminalColorNumber(LightCyan, 16), 15);
}

TEST(ContrastingText, DarkOnLightBackgrounds) {
    EXPECT_EQ(tui::contrastingText(tui::colors::White), tui::colors::Black);
    EXPECT_EQ(tui::contrastingText(tui::colors::YellowGreen), tui::colors::Black);
    EXPECT_EQ(tui::contrastingText(tui::colors::Blue), tui::colors::White);
    EXPECT_EQ(tui::contrastingText(tui::colors::Red), tui::colors::White);
}

}  // namespace
