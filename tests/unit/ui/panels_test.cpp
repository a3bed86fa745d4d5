/*
 * Draws the events and information panels straight into a cell buffer, with no application, and
 * checks their text, colours and row placement cell by cell. Before each draw the tests fill the
 * global event list, the ongoing event and the information rows. resetStatusForTest clears them in
 * SetUp, in TearDown and before each table case, so no case sees another's records. The panel sits
 * at (1,1), so cells the draw leaves alone are visible around it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/globals.h"
#include "tui/text.h"
#include "ui/layout.h"
#include "ui/status.h"

namespace vlm {
namespace {

using tui::colors::DarkGray;

// The panel sits at (1, 1) in a screen with room around and below it.
constexpr int kX = 1, kY = 1;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { resetStatusForTest(); }
    void TearDown() override { resetStatusForTest(); }

    // The buffer is 2 columns wider and 8 rows taller than the panel, and it is prefilled with
    // white-on-black 'x'. Any cell the panel does not paint therefore reads 'x'.
    tui::CellBuffer drawEvents(int width, int height) {
        tui::CellBuffer screen(width + 2, height + 8);
        screen.fill({0, 0, width + 2, height + 8}, U'x', tui::colors::White, tui::colors::Black);
        drawEventsPanel(screen, kX, kY, width, height);
        return screen;
    }
    // Unlike drawEvents, this does not prefill the buffer, so unpainted cells keep the buffer's
    // initial content.
    tui::CellBuffer drawInfo(int width, int height) {
        tui::CellBuffer screen(width + 2, height + 8);
        drawInfoPanel(screen, kX, kY, width, height);
        return screen;
    }
    // The panel's row `line` (relative), cells x..x+width-1.
    static std::string row(const tui::CellBuffer& s, int line, int width) { return s.rowText(kY + line, kX, width); }
};

// The dot filler that the panels draw between a name and its result.
std::string dots(int n) { return std::string(static_cast<std::size_t>(n), '.'); }

TEST_F(PanelTest, EventsSizeWarningAtTheLimits) {
    struct Case {
        int width, height;
        bool warning;
    };
    // The cases straddle both limits. The warning shows at width 89 but not 90, and at height 9
    // but not 10. 90x10 is the smallest size with no warning.
    const Case cases[] = {{89, 20, true}, {90, 20, false}, {120, 9, true}, {120, 10, false}, {90, 10, false}};
    for (const auto& c : cases) {
        resetStatusForTest();
        InfoEvents.push_back({"Первое", InfoNormal, "OK"});
        auto s = drawEvents(c.width, c.height);
        std::string ruleRow = row(s, 1, c.width);
        bool shown = ruleRow.find("=РЕКОМЕНДУЕТСЯ УВЕЛИЧИТЬ РАЗМЕР ЭТОГО ОКНА=") != std::string::npos;
        EXPECT_EQ(shown, c.warning) << c.width << "x" << c.height;
        // The rows start one line lower under the warning.
        int firstRow = c.warning ? 3 : 2;
        // The leading 'x' is the panel's own column kX, which stays untouched; names start at
        // kX+1.
        EXPECT_EQ(row(s, firstRow, 7), "xПервое") << c.width << "x" << c.height;
        if (c.warning) {
            // The 43-cell warning is centred in the width-2 inner cells. At width 89 that is
            // (89-2-43)/2 = 22, so it begins at kX+1+22.
            int textStart = kX + 1 + (c.width - 2 - 43) / 2;
            EXPECT_EQ(s.at(textStart, kY + 1).fg, tui::colors::Orange);
            EXPECT_EQ(s.at(textStart, kY + 1).ch, U'=');
            EXPECT_EQ(s.at(kX + 3, kY + 1).ch, U'─');  // the rule shows beside the warning
        }
    }
}

TEST_F(PanelTest, EventsRowLayoutTitleAndRule) {
    InfoEvents.push_back({"Проверка", InfoNormal, "OK"});
    InfoEvents.push_back({"Интернет", InfoWaring, "ДОСТУП ОТСУТСТВУЕТ"});
    InfoEvents.push_back({"Серый", InfoNeutralGray, "x"});
    auto s = drawEvents(100, 20);
    // The 28-cell title is centred in 100 cells: (100-28)/2 = 36 untouched cells before it and 36
    // after.
    EXPECT_EQ(row(s, 0, 100), "x" + std::string(35, 'x') + "Процесс коррекции разрешений" + std::string(36, 'x'));
    // The rule runs from offset 3 to offset 96, leaving three untouched cells at each end.
    EXPECT_EQ(row(s, 1, 100), "xxx" + tui::toUtf8(std::u32string(94, U'─')) + "xxx");
    EXPECT_EQ(s.at(kX + 3, kY + 1).fg, DarkGray);
    // The dot count is width minus name width minus result width minus the two edge cells:
    // 100-8-2-2 = 88. The result therefore ends at offset 98.
    EXPECT_EQ(row(s, 2, 100), "xПроверка" + dots(100 - 8 - 2 - 2) + "OKx");
    EXPECT_EQ(row(s, 3, 100), "xИнтернет" + dots(100 - 8 - 18 - 2) + "ДОСТУП ОТСУТСТВУЕТx");
    EXPECT_EQ(s.at(kX + 1, kY + 2).fg, tui::colors::White);
    // The dots start at offset 9, right after the 8-cell name that fills offsets 1..8.
    EXPECT_EQ(s.at(kX + 9, kY + 2).fg, DarkGray);
    // The result colour follows the level: green for InfoNormal, orange for InfoWaring.
    EXPECT_EQ(s.at(kX + 97, kY + 2).fg, tui::colors::Green);
    EXPECT_EQ(s.at(kX + 98, kY + 3).fg, tui::colors::Orange);
    EXPECT_EQ(s.at(kX + 98, kY + 4).fg, tui::colors::Blue);  // the gray level is blue here
}

TEST_F(PanelTest, EventsScrollToTheLatestAndLeaveABlankRowWithoutAnEventInProgress) {
    // Thirty finished events are more than the 16 rows available between the rule and the blank
    // row, so the panel must scroll.
    for (int i = 0; i < 30; ++i) InfoEvents.push_back({"E" + std::to_string(i), InfoNormal, "OK"});
    auto s = drawEvents(100, 20);
    // The last 16 of 30: E14 to E29.
    for (int line = 2; line < 18; ++line) EXPECT_EQ(row(s, line, 4), "xE" + std::to_string(line + 12));
    // The row below the last event is painted blank, dark gray on black, across the whole width.
    EXPECT_EQ(row(s, 18, 100), std::string(100, ' '));
    EXPECT_EQ(s.at(kX, kY + 18).fg, DarkGray);
    EXPECT_EQ(row(s, 19, 3), "xxx");
}

TEST_F(PanelTest, EventInProgressByScaleType) {
    struct Case {
        std::uint64_t progress, full;
        int scale;
        std::string text;
    };
    // Megabytes divide by 1048576: 524288 of 1048576 bytes shows "0.5 / 1.0 Mb (50.0 %)". A zero
    // full scale is replaced by 1, so the percent becomes 524288*100/1 = 52428800.0, while 1 byte
    // still prints as 0.0 Mb. The unlisted scale 9 shows "PROG".
    const Case cases[] = {
        {0, 100, InfoScaleType_percent, "0 %"},
        {7, 10, InfoScaleType_secondsticker, "7 s"},
        {524288, 1048576, InfoScaleType_megabytes, "0.5 / 1.0 Mb (50.0 %)"},
        {524288, 0, InfoScaleType_megabytes, "0.5 / 0.0 Mb (52428800.0 %)"},
        {5, 0, 9, "PROG"},
    };
    for (const auto& c : cases) {
        resetStatusForTest();
        InfoEvents.push_back({"Готово", InfoNormal, "OK"});
        OngoingEvent = {"Загрузка", c.progress, c.full, c.scale};
        auto s = drawEvents(100, 20);
        // The dots are sized by the result's display width, not its byte count.
        int lp = tui::textWidth(c.text);
        EXPECT_EQ(row(s, 3, 100), "xЗагрузка" + dots(100 - 8 - lp - 2) + c.text + "x") << c.text;
        // An event in progress is drawn with a light cyan name and a yellow result, unlike
        // finished events.
        EXPECT_EQ(s.at(kX + 1, kY + 3).fg, tui::colors::LightCyan);
        EXPECT_EQ(s.at(kX + 98, kY + 3).fg, tui::colors::Yellow);
    }
    // The zero full scale of a megabytes event was replaced in the record itself.
    EXPECT_EQ(OngoingEvent.infoProgressTFull, 0u);  // last case is not a megabytes event
    OngoingEvent = {"Загрузка", 0, 0, InfoScaleType_megabytes};
    drawEvents(100, 20);
    // The draw wrote the replacement 1 back into the global record, not into a copy.
    EXPECT_EQ(OngoingEvent.infoProgressTFull, 1u);
}

TEST_F(PanelTest, EventResultLongerThanTheSpaceCoversTheName) {
    InfoEvents.push_back({"Имя события", InfoError, std::string(95, 'R')});
    auto s = drawEvents(100, 20);
    // The result is right-aligned to end at offset 98, so its 95 cells start at offset 4. Only the
    // first three letters of the name are left.
    EXPECT_EQ(row(s, 2, 100), "xИмя" + std::string(95, 'R') + "x");
}

// The panel is 20 wide; names start at offset 1 and results end at offset 18. Name plus result at
// 15 (=width-5) fits one line with three dots, while 16 splits into a name line and a result line.
// An over-long name shows "РАСШИРЬ!", an over-long result shows the warning cut to the name's
// length, and such a row does not advance the line.
TEST_F(PanelTest, InformationRowsOneLineTwoLinesAndTooLong) {
    struct Case {
        const char* what;
        std::vector<InfoElement> rows;
        std::vector<std::string> lines;  // panel rows from line 2, width 20
    };
    const Case cases[] = {
        {"one line", {{"Host OS", InfoNormal, "Linux"}}, {" Host OS" + dots(6) + "Linux ", std::string(20, ' ')}},
        {"one line at ln+lr = width-5", {{"abcdefgh", InfoNormal, "1234567"}}, {" abcdefgh...1234567 "}},
        {"two lines at ln+lr = width-4",
         {{"abcdefgh", InfoNormal, "12345678"}, {"next", InfoNormal, "n"}},
         {" abcdefgh" + dots(10) + " ", " " + dots(10) + "12345678 ", " next" + dots(13) + "n "}},
        {"name too long shows the warning in its length, next row over it",
         {{"Очень длинное имя строки", InfoNormal, "x"}},
         {" РАСШИРЬ!" + std::string(11, ' '), std::string(20, ' ')}},
        {"result too long: the warning cut to the name",
         {{"VIN", InfoNormal, std::string(19, 'R')}},
         {" РАС" + std::string(16, ' ')}},
        {"the next row is drawn in the same line",
         {{"VIN", InfoNormal, std::string(19, 'R')}, {"ab", InfoNormal, "c"}},
         {" ab" + dots(15) + "c ", std::string(20, ' ')}},
    };
    for (const auto& c : cases) {
        resetStatusForTest();
        // Replaces all rows, so only this case's rows are drawn.
        InfoData = c.rows;
        auto s = drawInfo(20, 12);
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(row(s, 2 + static_cast<int>(i), 20), c.lines[i]) << c.what << ", line " << i;
    }
}

TEST_F(PanelTest, InformationColoursAndRowsBelowThePanel) {
    // Besides the named levels, this uses the unlisted level 42 and a too-long row at level 1, to
    // check the fallback colour and the overwrite.
    InfoData = {{"a", InfoNeutralGray, "g"}, {"b", InfoCritical, "r"}, {"c", 42, "u"}, {"VIN", 1, std::string(19, 'R')}};
    for (int i = 0; i < 4; ++i) InfoData.push_back({"row" + std::to_string(i), InfoNormal, "ok"});
    auto s = drawInfo(20, 4);
    // The title begins 4 cells into the 20-cell row.
    EXPECT_EQ(row(s, 0, 20), "    Информация      ");
    EXPECT_EQ(s.at(kX + 18, kY + 2).fg, tui::colors::Gray);
    EXPECT_EQ(s.at(kX + 18, kY + 3).fg, tui::colors::Red);
    EXPECT_EQ(s.at(kX + 18, kY + 4).fg, tui::colors::Blue);
    EXPECT_EQ(s.at(kX + 1, kY + 2).fg, tui::colors::White);
    // The dots start at offset 2, after the one-cell name, and are drawn in dark gray.
    EXPECT_EQ(s.at(kX + 2, kY + 2).fg, DarkGray);
    // The "РАСШИРЬ!" row at line 5 was drawn over by row0; the panel does not scroll.
    EXPECT_EQ(row(s, 5, 20), " row0" + dots(12) + "ok ");
    EXPECT_EQ(row(s, 8, 20), " row3" + dots(12) + "ok ");
}

}  // namespace
}  // namespace vlm
