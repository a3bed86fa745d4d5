#pragma once
// The screen as widgets see it: a grid of cells, each one code point with its colours. The
// backend copies it to the terminal; tests read it cell by cell.
#include <string>
#include <vector>

#include "tui/color.h"

namespace tui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Cell {
    char32_t ch = U' ';
    Color fg = colors::White;
    Color bg = colors::Black;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

class CellBuffer {
public:
    CellBuffer() = default;
    CellBuffer(int width, int height) { resize(width, height); }

    // Resizes and clears to blanks, white on black.
    void resize(int width, int height);
    void clear(Color bg = colors::Black);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Writes outside the buffer are dropped.
    void set(int x, int y, char32_t ch, Color fg, Color bg);
    void setChar(int x, int y, char32_t ch, Color fg);  // keeps the cell's background
    void fill(const Rect& area, char32_t ch, Color fg, Color bg);

    const Cell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }

    // Row y as UTF-8, x from `from` for `count` cells (all of the row by default).
    std::string rowText(int y, int from = 0, int count = -1) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace tui
