/*
 * Checks the program's screen layout: the shape of the logo constant, and where the two boxes,
 * texts and border glyphs land at the fixture's 200x60 size. It also checks that the modal page
 * exists but stays hidden, and that the size warning appears once the terminal shrinks to 80x24.
 */
#include "ui_fixture.h"

#include <string>

#include "tui/box.h"
#include "tui/modal.h"
#include "tui/pages.h"

namespace vlm {
namespace {

using LayoutTest = testing::HeadlessUI;

// Skips past i line breaks, then cuts up to the next one. With 31-byte lines, i=2 starts at byte
// 62 and returns 30 bytes without the break.
std::string logoLine(int i) {
    std::string logo = kLogo;
    std::size_t pos = 0;
    for (int k = 0; k < i; ++k) pos = logo.find('\n', pos) + 1;
    return logo.substr(pos, logo.find('\n', pos) - pos);
}

TEST_F(LayoutTest, LogoLinesAreThirtyCharactersEachEndingInALineBreak) {
    std::string logo = kLogo;
    // Four lines of 30 bytes, each followed by one break, give 124 bytes.
    ASSERT_EQ(logo.size(), 4u * 31u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(logoLine(i).size(), 30u);
        EXPECT_EQ(logo[static_cast<std::size_t>(i * 31 + 30)], '\n');
    }
}

TEST_F(LayoutTest, GridOf200x60) {
    app.draw();
    const tui::CellBuffer& s = app.screen();
    // Rows 4, the rest, 1; columns 5:2 of what the borders leave.
    EXPECT_EQ(main_box->rect(), (tui::Rect{1, 6, 140, 51}));
    // Both boxes span rows 6..56, between the rule on row 5 and the rule on row 57. The info box
    // starts at x=142, one past the divider at column 141.
    EXPECT_EQ(info_box->rect(), (tui::Rect{142, 6, 57, 51}));
    // The logo is centred in the width: (200-30)/2 = 85.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.rowText(1 + i, 85, 30), logoLine(i));
    EXPECT_EQ(s.rowText(58, 71, 57), "Корректор android-разрешений     для Li Auto  Версия:1.15");
    // The events title is centred in the main box: 1 + (140-28)/2 = 57.
    EXPECT_EQ(s.rowText(6, 57, 28), "Процесс коррекции разрешений");
    // The info title is centred in the info box: 142 + (57-11)/2 = 165.
    EXPECT_EQ(s.rowText(6, 165, 11), "Информация ");
    const std::pair<std::pair<int, int>, char32_t> borders[] = {
        {{0, 0}, U'┌'},   {{199, 0}, U'┐'},   {{0, 5}, U'├'},   {{141, 5}, U'┬'}, {{199, 5}, U'┤'},
        {{141, 30}, U'│'}, {{141, 57}, U'┴'}, {{100, 57}, U'─'}, {{0, 59}, U'└'},  {{199, 59}, U'┘'},
    };
    // Streaming the coordinates names the failing cell.
    for (const auto& [pos, ch] : borders) EXPECT_EQ(s.at(pos.first, pos.second).ch, ch) << pos.first << "," << pos.second;
    // No size warning at this size; the modal page is there but hidden.
    EXPECT_EQ(s.rowText(7).find("РЕКОМЕНДУЕТСЯ"), std::string::npos);
    EXPECT_TRUE(ui_pages->hasPage("modal"));
    EXPECT_FALSE(ui_pages->isVisible("modal"));
    EXPECT_TRUE(ui_pages->isVisible("main"));
    EXPECT_NE(ui_modal, nullptr);
}

TEST_F(LayoutTest, A80x24TerminalShowsTheSizeWarning) {
    // The layout was built at 200x60 in SetUp, so this size applies from the next draw onward.
    app.setHeadlessSize(80, 24);
    app.draw();
    EXPECT_NE(app.screen().rowText(7).find("=РЕКОМЕНДУЕТСЯ УВЕЛИЧИТЬ РАЗМЕР ЭТОГО ОКНА="), std::string::npos);
}

}  // namespace
}  // namespace vlm
