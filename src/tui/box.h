#pragma once
// A plain area without border or title, cleared to its background before its draw function
// paints it.
#include <functional>

#include "tui/widget.h"

namespace tui {

class Box : public Widget {
public:
    // Gets the screen and the box's x, y, width, height; returns the inner area it leaves free.
    using DrawFunction = std::function<Rect(CellBuffer& screen, int x, int y, int width, int height)>;

    void setDrawFunction(DrawFunction fn) { drawFunction_ = std::move(fn); }
    void setBackgroundColor(Color c) { background_ = c; }

    void draw(CellBuffer& screen) override;

private:
    DrawFunction drawFunction_;
    Color background_ = colors::Black;
};

}  // namespace tui
