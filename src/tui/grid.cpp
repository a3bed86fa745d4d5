/*
 * Lays out a grid widget. setRect splits the rect into row and column sizes, gives each item the
 * rect of its span and decides which items are shown. draw paints the shown items and then, with
 * borders on, lines around each of them, merging shared edges into junctions. setRect must run
 * before draw, since draw relies on the items' rects and visibility. Keys go only to the focused
 * item.
 */
#include "tui/grid.h"

#include <algorithm>
#include <numeric>

namespace tui {
namespace {

// These are direction bits per border cell; lineChar turns their union into a box-drawing
// character.
enum : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

char32_t lineChar(unsigned mask) {
    switch (mask) {
        // A lone stub pointing in one direction draws as a full straight line.
        case kLeft | kRight: case kLeft: case kRight: return U'─';
        case kUp | kDown: case kUp: case kDown: return U'│';
        case kRight | kDown: return U'┌';
        case kLeft | kDown: return U'┐';
        case kRight | kUp: return U'└';
        case kLeft | kUp: return U'┘';
        case kUp | kDown | kRight: return U'├';
        case kUp | kDown | kLeft: return U'┤';
        case kLeft | kRight | kDown: return U'┬';
        case kLeft | kRight | kUp: return U'┴';
        // Apart from 0, which draw never passes, only the mask with all four directions reaches
        // here.
        default: return U'┼';
    }
}

std::vector<int> starts(const std::vector<int>& sizes, int origin, int gap) {
    std::vector<int> out;
    // With gap 1 the first track starts one cell in, leaving room for the outer border, and each
    // later track starts one cell after the previous one ends; e.g. sizes {3, 4} from origin 0
    // give starts {1, 5}.
    int pos = origin + gap;
    for (int s : sizes) {
        out.push_back(pos);
        pos += s + gap;
    }
    return out;
}

}  // namespace

std::vector<int> Grid::trackSizes(const std::vector<TrackSize>& tracks, int available) {
    std::vector<int> sizes(tracks.size(), 0);
    // Fixed tracks take their cells first, in order, until the space runs out, so later fixed
    // tracks may get 0. Proportional tracks only count their parts here, with values below 1
    // treated as 1.
    int remaining = std::max(0, available);
    int parts = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].proportional) {
            parts += std::max(1, tracks[i].value);
        } else {
            sizes[i] = std::min(remaining, std::max(0, tracks[i].value));
            remaining -= sizes[i];
        }
    }
    // Each proportional track takes its share of what is left; the rounding remainder goes
    // to the later tracks.
    for (std::size_t i = 0; i < tracks.size() && parts > 0; ++i) {
        if (!tracks[i].proportional) continue;
        int p = std::max(1, tracks[i].value);
        // Example: 10 cells over three tracks of 1 part each give 10*1/3 = 3, then 7*1/2 = 3, then
        // 4*1/1 = 4. The last proportional track takes all of what is left.
        sizes[i] = remaining * p / parts;
        remaining -= sizes[i];
        parts -= p;
    }
    return sizes;
}

void Grid::addItem(std::shared_ptr<Widget> item, int row, int column, int rowSpan, int columnSpan,
                   int minGridHeight, int minGridWidth, bool focus) {
    if (focus) focused_ = item.get();
    items_.push_back(Item{std::move(item), row, column, std::max(1, rowSpan), std::max(1, columnSpan),
                          minGridHeight, minGridWidth});
}

void Grid::setRect(const Rect& r) {
    Widget::setRect(r);
    int gap = borders_ ? 1 : 0;
    // With borders, one line per row plus one is taken out before sizing; e.g. 3 rows in height 20
    // leave 16 cells for the tracks.
    auto heights = trackSizes(rows_, r.height - gap * (static_cast<int>(rows_.size()) + 1));
    auto widths = trackSizes(columns_, r.width - gap * (static_cast<int>(columns_.size()) + 1));
    auto ys = starts(heights, r.y, gap);
    auto xs = starts(widths, r.x, gap);
    for (Item& item : items_) {
        int rows = static_cast<int>(rows_.size());
        int cols = static_cast<int>(columns_.size());
        // Items placed outside the tracks, or in a grid below their minimum size, are hidden and
        // keep their previous rect.
        item.visible = item.row >= 0 && item.column >= 0 && item.row < rows && item.column < cols &&
                       r.height >= item.minGridHeight && r.width >= item.minGridWidth;
        if (!item.visible) continue;
        // Spans are clipped to the last track. The rect then runs from the first track's start to
        // the last track's end, covering the border lines between the spanned tracks.
        int lastRow = std::min(rows, item.row + item.rowSpan) - 1;
        int lastCol = std::min(cols, item.column + item.columnSpan) - 1;
        auto ur = static_cast<std::size_t>(item.row), uc = static_cast<std::size_t>(item.column);
        auto lr = static_cast<std::size_t>(lastRow), lc = static_cast<std::size_t>(lastCol);
        Rect cell{xs[uc], ys[ur], xs[lc] + widths[lc] - xs[uc], ys[lr] + heights[lr] - ys[ur]};
        // Tracks of size 0 can still leave an empty rect, and that also hides the item.
        item.visible = cell.width > 0 && cell.height > 0;
        item.widget->setRect(cell);
    }
}

void Grid::draw(CellBuffer& screen) {
    // Items paint first, so borders drawn afterwards overwrite any item cell they cross.
    for (Item& item : items_)
        if (item.visible) item.widget->draw(screen);
    if (!borders_) return;
    // Lines around every shown item; where lines meet, the junction characters.
    const Rect& r = rect();
    // There is one direction mask per cell of the grid's rect; marks outside that rect are
    // dropped.
    std::vector<unsigned> mask(static_cast<std::size_t>(std::max(0, r.width * r.height)), 0);
    auto mark = [&](int x, int y, unsigned bits) {
        x -= r.x;
        y -= r.y;
        if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
        mask[static_cast<std::size_t>(y * r.width + x)] |= bits;
    };
    for (const Item& item : items_) {
        if (!item.visible) continue;
        const Rect& c = item.widget->rect();
        int x0 = c.x - 1, x1 = c.x + c.width, y0 = c.y - 1, y1 = c.y + c.height;
        for (int x = x0; x <= x1; ++x) {
            // Each border cell records the directions its line continues. The ends of an edge
            // point only inward, so corners become ┌, ┐, └ or ┘. Where two neighbours share a
            // line, the bits of both are ORed together and form ├, ┬ or ┼.
            unsigned h = (x > x0 ? kLeft : 0u) | (x < x1 ? kRight : 0u);
            mark(x, y0, h);
            mark(x, y1, h);
        }
        for (int y = y0; y <= y1; ++y) {
            unsigned v = (y > y0 ? kUp : 0u) | (y < y1 ? kDown : 0u);
            mark(x0, y, v);
            mark(x1, y, v);
        }
    }
    // Border cells get a black background whatever lies beneath them.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (unsigned m = mask[static_cast<std::size_t>(y * r.width + x)])
                screen.set(r.x + x, r.y + y, lineChar(m), borderColor_, colors::Black);
}

// Only the focused item sees keys. The last addItem with focus set wins; with no focused item,
// every key is reported unhandled.
bool Grid::handleKey(const Key& key) { return focused_ != nullptr && focused_->handleKey(key); }

}  // namespace tui
