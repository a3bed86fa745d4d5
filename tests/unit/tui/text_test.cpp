/*
 * Tests the tui text helpers. decodeUtf8 turns bytes into code points and puts kReplacement for
 * each malformed byte and control character. printText writes a string into one row of a
 * CellBuffer within a width, aligned and cut to fit; it sets the foreground of the cells it writes
 * and keeps their background. wrapText breaks text into lines of at most a given number of code
 * points.
 */
#include <gtest/gtest.h>

#include "tui/text.h"

namespace {

using tui::Align;
using tui::kReplacement;

struct DecodeCase {
    const char* name;
    std::string input;
    std::u32string expected;
};

TEST(DecodeUtf8, ReplacesInvalidBytesAndControlCharacters) {
    // Each bad byte gets its own replacement: the overlong pair gives two and the encoded
    // surrogate three. The well-formed C1 pair gives one replacement because it decodes to a
    // control. ESC, BEL, DEL, line break and tab are each replaced while the plain bytes between
    // them survive.
    const DecodeCase cases[] = {
        {"cyrillic is one code point each", "Ок", U"Ок"},
        {"four-byte sequence", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"stray continuation byte", "a\x80z", std::u32string{U'a', kReplacement, U'z'}},
        {"truncated sequence at the end", "a\xD0", std::u32string{U'a', kReplacement}},
        {"overlong slash", "\xC0\xAF", std::u32string{kReplacement, kReplacement}},
        {"encoded surrogate", "\xED\xA0\x80", std::u32string(3, kReplacement)},
        {"escape, bell, delete", "\x1b[2J\x07\x7f", std::u32string{kReplacement, U'[', U'2', U'J', kReplacement, kReplacement}},
        {"C1 control", "\xC2\x9B", std::u32string{kReplacement}},
        {"line break and tab", "a\n\tb", std::u32string{U'a', kReplacement, kReplacement, U'b'}},
    };
    for (const auto& c : cases) EXPECT_EQ(tui::decodeUtf8(c.input), c.expected) << c.name;
    // With the second argument true a tab is kept.
    EXPECT_EQ(tui::decodeUtf8("a\tb", true), U"a\tb");
}

struct PrintCase {
    const char* name;
    std::string text;
    int x, width;
    Align align;
    std::string expectedRow;  // the 10-cell row after printing over dots
};

TEST(PrintText, AlignsWithinWidthAndCutsWhatDoesNotFit) {
    // Centring 2 cells in 6 leaves 2 blanks on each side, and cutting 8 to 4 at the centre drops 2
    // from each end. At x 7 only cells 7 to 9 exist; at x -2 the first two letters fall before
    // cell 0.
    const PrintCase cases[] = {
        {"left", "абв", 1, 6, Align::Left, ".абв......"},
        {"right", "абв", 1, 6, Align::Right, "....абв..."},
        {"centre", "аб", 1, 6, Align::Center, "...аб....."},
        {"left cut keeps the start", "abcdefgh", 1, 4, Align::Left, ".abcd....."},
        {"right cut keeps the end", "abcdefgh", 1, 4, Align::Right, ".efgh....."},
        {"centre cut drops both ends", "abcdefgh", 1, 4, Align::Center, ".cdef....."},
        {"zero width draws nothing", "abc", 1, 0, Align::Left, ".........."},
        {"negative width draws nothing", "abc", 1, -3, Align::Right, ".........."},
        {"off the right edge is dropped", "abcdef", 7, 6, Align::Left, ".......abc"},
        {"off the left edge is dropped", "abcdef", -2, 6, Align::Left, "cdef......"},
    };
    for (const auto& c : cases) {
        tui::CellBuffer buffer(10, 1);
        buffer.fill({0, 0, 10, 1}, U'.', tui::colors::White, tui::colors::Blue);
        tui::printText(buffer, c.text, c.x, 0, c.width, c.align, tui::colors::Red);
        EXPECT_EQ(buffer.rowText(0), c.expectedRow) << c.name;
    }
}

TEST(PrintText, SetsForegroundAndKeepsBackground) {
    tui::CellBuffer buffer(4, 1);
    buffer.fill({0, 0, 4, 1}, U' ', tui::colors::White, tui::colors::Blue);
    tui::printText(buffer, "ab", 0, 0, 4, Align::Right, tui::colors::Red);
    // Right-aligned "ab" in 4 cells takes cells 2 and 3, so cell 1 is never written and keeps its
    // white foreground.
    EXPECT_EQ(buffer.at(1, 0).fg, tui::colors::White);
    EXPECT_EQ(buffer.at(2, 0).fg, tui::colors::Red);
    EXPECT_EQ(buffer.at(3, 0).bg, tui::colors::Blue);
}

TEST(WrapText, BreaksAtBlanksAndLineBreaksAndSplitsLongWords) {
    // "один два" is exactly 8 code points, so it fits; the blank at the break is dropped. Two line
    // breaks in a row give an empty line, and a word longer than the width is cut into 4-cell
    // pieces.
    EXPECT_EQ(tui::wrapText("один два три", 8), (std::vector<std::u32string>{U"один два", U"три"}));
    EXPECT_EQ(tui::wrapText("a\n\nb", 8), (std::vector<std::u32string>{U"a", U"", U"b"}));
    EXPECT_EQ(tui::wrapText("abcdefghij x", 4), (std::vector<std::u32string>{U"abcd", U"efgh", U"ij x"}));
}

}  // namespace
