/*
 * Writes into a flat, row-major vector of cells, dropping or clipping anything outside the buffer.
 * Cell (x, y) sits at index y * width + x.
 */
#include "tui/cell_buffer.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {

void CellBuffer::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Negative sizes become 0, giving an empty vector; assign replaces every cell with a default
    // blank.
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
}

void CellBuffer::clear(Color bg) {
    std::fill(cells_.begin(), cells_.end(), Cell{U' ', colors::White, bg});
}

void CellBuffer::set(int x, int y, char32_t ch, Color fg, Color bg) {
    if (!contains(x, y)) return;
    cells_[static_cast<std::size_t>(y * width_ + x)] = Cell{ch, fg, bg};
}

void CellBuffer::setChar(int x, int y, char32_t ch, Color fg) {
    if (!contains(x, y)) return;
    Cell& c = cells_[static_cast<std::size_t>(y * width_ + x)];
    c.ch = ch;
    c.fg = fg;
}

void CellBuffer::fill(const Rect& area, char32_t ch, Color fg, Color bg) {
    // The area is clipped to the buffer first, so a rect at x = -2 of width 5 fills only columns
    // 0..2.
    int x0 = std::max(0, area.x);
    int y0 = std::max(0, area.y);
    int x1 = std::min(width_, area.x + area.width);
    int y1 = std::min(height_, area.y + area.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) cells_[static_cast<std::size_t>(y * width_ + x)] = Cell{ch, fg, bg};
}

std::string CellBuffer::rowText(int y, int from, int count) const {
    std::u32string row;
    if (y < 0 || y >= height_) return {};
    // A negative count means to the end of the row, and x starts at 0 when from is negative; e.g.
    // width 5, from 3, count 4 reads columns 3 and 4 only.
    int end = count < 0 ? width_ : std::min(width_, from + count);
    for (int x = std::max(0, from); x < end; ++x) row.push_back(at(x, y).ch);
    return toUtf8(row);
}

}  // namespace tui
