/*
 * Converts between UTF-8 and code points and lays out text at one cell per code point. decodeUtf8
 * is the entry point for all byte text: textWidth, wrapText and printText's byte overload decode
 * first, so their widths count code points after invalid bytes and controls have become
 * replacement characters. printText aligns and clips a single row, and wrapText splits text into
 * rows for later printing.
 */
#include "tui/text.h"

#include <algorithm>

namespace tui {
namespace {

// Covers the C0 controls, DEL and the C1 controls; tab and newline are in the C0 range.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

std::u32string decodeUtf8(std::string_view text, bool keepTabs) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        // len stays 0 for a continuation byte or a lead byte from 0xF8 up, which marks the
        // sequence invalid below.
        int len = 0;
        char32_t cp = 0;
        // min is the smallest value the sequence length may encode. A smaller value is overlong:
        // C0 80 decodes to 0, which is below 0x80, and is rejected.
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // A sequence cut short by the end of the text is invalid.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // On failure only the lead byte is consumed and the following bytes are decoded afresh, so
        // E2 41 gives the replacement character and then 'A'.
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(len);
        if (cp == U'\t' && keepTabs) {
            out.push_back(cp);
        } else {
            // Newlines, and tabs when keepTabs is false, end up here and become the replacement
            // character.
            out.push_back(isControl(cp) ? kReplacement : cp);
        }
    }
    return out;
}

// Encodes each code point into 1 to 4 bytes according to its range; U+00E9 gives C3 A9.
std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A tab counts as one cell here, because without keepTabs it decodes to the replacement character.
int textWidth(std::string_view text) { return static_cast<int>(decodeUtf8(text).size()); }

int printText(CellBuffer& buffer, std::string_view text, int x, int y, int width, Align align, Color fg) {
    return printText(buffer, decodeUtf8(text), x, y, width, align, fg);
}

// With len 10 and width 4, right alignment skips 6 and shows the last 4 code points, while
// centring skips 3 and shows code points 3 to 6. With len 2, width 5 and centring, start is x+1.
int printText(CellBuffer& buffer, std::u32string_view text, int x, int y, int width, Align align, Color fg) {
    if (width <= 0) return 0;
    int len = static_cast<int>(text.size());
    int skip = 0;  // code points cut from the start
    int start = x; // column of the first shown code point
    if (len > width) {
        if (align == Align::Right) skip = len - width;
        if (align == Align::Center) skip = (len - width) / 2;
        len = width;
    } else if (align == Align::Right) {
        start = x + width - len;
    } else if (align == Align::Center) {
        start = x + (width - len) / 2;
    }
    // setChar is given only the character and fg, so each cell's background stays as drawn before.
    for (int i = 0; i < len; ++i) buffer.setChar(start + i, y, text[static_cast<std::size_t>(skip + i)], fg);
    return len;
}

std::vector<std::u32string> wrapText(std::string_view text, int width) {
    std::vector<std::u32string> lines;
    // A width below 1 is treated as 1, so the word-breaking loop always makes progress.
    width = std::max(1, width);
    // Line breaks decode to the replacement character, so split on the raw text first.
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = text.find('\n', pos);
        std::u32string line = decodeUtf8(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        std::u32string current;
        std::size_t i = 0;
        // i runs up to line.size() inclusive so that the word after the last blank is handled.
        // Consecutive blanks give empty words, which add a blank to the current row when it fits.
        while (i <= line.size()) {
            std::size_t end = line.find(U' ', i);
            if (end == std::u32string::npos) end = line.size();
            std::u32string word = line.substr(i, end - i);
            // An overlong word first flushes the current row and then emits chunks of width code
            // points; the rest continues as an ordinary word. With width 3, abcdefg gives abc and
            // def, and g carries on.
            while (static_cast<int>(word.size()) > width) {
                if (!current.empty()) {
                    lines.push_back(current);
                    current.clear();
                }
                lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
                word.erase(0, static_cast<std::size_t>(width));
            }
            if (current.empty()) {
                current = word;
            } else if (static_cast<int>(current.size() + 1 + word.size()) <= width) {
                current += U' ';
                current += word;
            } else {
                lines.push_back(current);
                current = word;
            }
            i = end + 1;
        }
        // Each input line adds at least one row, so empty lines are kept.
        lines.push_back(current);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

}  // namespace tui
