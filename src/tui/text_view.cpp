/*
 * Stores text as decoded lines with tabs expanded, then draws as many lines as fit from the top,
 * each aligned in its own row over a filled background.
 */
#include "tui/text_view.h"

namespace tui {

void TextView::setText(const std::string& text) {
    lines_.clear();
    std::size_t pos = 0;
    // An empty text leaves no lines, and a trailing newline adds no empty last line because the
    // loop ends when pos reaches the end.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
        std::u32string decoded;
        for (char32_t c : decodeUtf8(line, true)) {
            if (c == U'\t') {
                // Each tab becomes four blanks, whatever its column.
                decoded.append(4, U' ');
            } else {
                decoded.push_back(c);
            }
        }
        lines_.push_back(std::move(decoded));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
}

void TextView::draw(CellBuffer& screen) {
    const Rect& r = rect();
    screen.fill(r, U' ', textColor_, background_);
    for (int i = 0; i < r.height && i < static_cast<int>(lines_.size()); ++i)
        printText(screen, lines_[static_cast<std::size_t>(i)], r.x, r.y + i, r.width, align_, textColor_);
}

}  // namespace tui
