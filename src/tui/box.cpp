/*
 * Clears the box's rect to its background, then lets its draw function paint over it.
 */
#include "tui/box.h"

namespace tui {

void Box::draw(CellBuffer& screen) {
    const Rect& r = rect();
    screen.fill(r, U' ', colors::White, background_);
    if (drawFunction_) drawFunction_(screen, r.x, r.y, r.width, r.height);
}

}  // namespace tui
