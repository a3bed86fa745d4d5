/*
 * Sizes, draws and drives a dialog widget. frame() derives the box from the text's longest line,
 * the buttons' total width and the current rect. draw() wraps the text the same way to fill in the
 * border, the text rows and a row of buttons, showing the focused button in swapped colours.
 * handleKey() cycles focus_ and passes Enter or Escape to the done function. The rect must be set
 * before frame() or draw() can size anything.
 */
#include "tui/modal.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {
namespace {

constexpr int kButtonPadding = 2;  // blanks on each side of a button's label
constexpr int kButtonGap = 2;

int longestLine(const std::string& text) {
    int longest = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = text.find('\n', pos);
        // Measures the width of each line between newlines, the last one included; e.g. "ab\ncdef"
        // gives 4.
        longest = std::max(longest, textWidth(std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos)));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return longest;
}

}  // namespace

void Modal::addButtons(const std::vector<std::string>& labels) {
    buttons_.insert(buttons_.end(), labels.begin(), labels.end());
}

int Modal::buttonsWidth() const {
    int w = 0;
    // Each button is its label's width plus padding on both sides, with gaps only between buttons;
    // e.g. "OK" and "Cancel" give 6 + 10 + 2 = 18.
    for (const auto& label : buttons_) w += textWidth(label) + 2 * kButtonPadding;
    if (!buttons_.empty()) w += kButtonGap * (static_cast<int>(buttons_.size()) - 1);
    return w;
}

// Text area width: as wide as the longest line or the buttons, at most half the screen
// (unless the buttons need more), and never wider than the screen allows.
int Modal::innerWidth() const {
    const Rect& r = rect();
    int want = std::max(longestLine(text_), buttonsWidth());
    int limit = std::max(r.width / 2, buttonsWidth());
    // Example: an 80-wide rect, a 100-cell line and 18 cells of buttons give want 100 and limit
    // max(40, 18) = 40, so the width is min(100, 40, 76) = 40.
    return std::max(1, std::min({want, limit, r.width - 4}));
}

Rect Modal::frame() const {
    const Rect& r = rect();
    int inner = innerWidth();
    int lines = static_cast<int>(wrapText(text_, inner).size());
    // The rows are two border lines and the wrapped text, plus a blank row and the button row when
    // there are buttons. Both sizes are clipped to the rect, and an odd leftover puts the extra
    // cell after the box.
    int height = std::min(r.height, lines + 2 + (buttons_.empty() ? 0 : 2));
    int width = std::min(r.width, inner + 4);
    return Rect{r.x + (r.width - width) / 2, r.y + (r.height - height) / 2, width, height};
}

void Modal::draw(CellBuffer& screen) {
    Rect f = frame();
    // A frame too small even for its corners is not drawn at all.
    if (f.width < 2 || f.height < 2) return;
    Color textColor = contrastingText(background_);
    screen.fill(f, U' ', textColor, background_);
    int x1 = f.x + f.width - 1, y1 = f.y + f.height - 1;
    for (int x = f.x + 1; x < x1; ++x) {
        screen.set(x, f.y, U'─', textColor, background_);
        screen.set(x, y1, U'─', textColor, background_);
    }
    for (int y = f.y + 1; y < y1; ++y) {
        screen.set(f.x, y, U'│', textColor, background_);
        screen.set(x1, y, U'│', textColor, background_);
    }
    screen.set(f.x, f.y, U'┌', textColor, background_);
    screen.set(x1, f.y, U'┐', textColor, background_);
    screen.set(f.x, y1, U'└', textColor, background_);
    screen.set(x1, y1, U'┘', textColor, background_);

    // This is recomputed from the clipped frame, minus a border and a blank on each side, so the
    // text width and row count match what actually fits.
    int inner = f.width - 4;
    int textRows = f.height - 2 - (buttons_.empty() ? 0 : 2);
    auto lines = wrapText(text_, inner);
    for (int i = 0; i < textRows && i < static_cast<int>(lines.size()); ++i)
        printText(screen, lines[static_cast<std::size_t>(i)], f.x + 2, f.y + 1 + i, inner, Align::Center, textColor);

    if (buttons_.empty()) return;
    int by = y1 - 1;
    // The button row is centred in the text area, or starts at its left edge when the buttons are
    // wider. limit is the blank column inside the right border; buttons past it are cut off.
    int bx = f.x + 2 + std::max(0, (inner - buttonsWidth()) / 2);
    int limit = f.x + f.width - 2;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        auto label = decodeUtf8(buttons_[static_cast<std::size_t>(i)]);
        int w = static_cast<int>(label.size()) + 2 * kButtonPadding;
        bool focused = i == focus_;
        // The focused button uses the dialog's colours swapped; the others are white on gray.
        Color bg = focused ? textColor : colors::Gray;
        Color fg = focused ? background_ : colors::White;
        // The fill and the label are both clipped at limit, so a button starting past it gets a
        // zero-width fill.
        screen.fill(Rect{bx, by, std::max(0, std::min(w, limit - bx)), 1}, U' ', fg, bg);
        printText(screen, label, bx + kButtonPadding, by, std::min(static_cast<int>(label.size()), limit - bx - kButtonPadding), Align::Left, fg);
        bx += w + kButtonGap;
    }
}

bool Modal::handleKey(const Key& key) {
    int count = static_cast<int>(buttons_.size());
    switch (key.code) {
        case KeyCode::Tab:
        case KeyCode::Right:
        case KeyCode::Down:
            // Focus moves forward with wraparound: with 3 buttons, focus 2 goes to 0. These keys
            // are consumed even when there are no buttons.
            if (count > 0) focus_ = (focus_ + 1) % count;
            return true;
        case KeyCode::BackTab:
        case KeyCode::Left:
        case KeyCode::Up:
            // Adding count before the modulo keeps the result non-negative: with 3 buttons, focus
            // 0 goes to 2.
            if (count > 0) focus_ = (focus_ + count - 1) % count;
            return true;
        case KeyCode::Enter:
            if (count > 0 && done_) {
                // The handler may drop this dialog: keep copies of what it gets.
                DoneFunction done = done_;
                int index = focus_;
                std::string label = buttons_[static_cast<std::size_t>(index)];
                done(index, label);
            }
            return true;
        case KeyCode::Escape:
            // Escape reports a cancel even when there are no buttons, again through a copy of the
            // handler.
            if (done_) {
                DoneFunction done = done_;
                done(-1, std::string());
            }
            return true;
        default:
            // Any other key is reported unhandled.
            return false;
    }
}

}  // namespace tui
