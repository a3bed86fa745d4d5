#pragma once
// The base of everything on the screen. Widgets are used on the UI thread only.
#include "tui/cell_buffer.h"
#include "tui/key.h"

namespace tui {

class Widget {
public:
    virtual ~Widget() = default;

    // Containers override this to lay out their children.
    virtual void setRect(const Rect& rect) { rect_ = rect; }
    const Rect& rect() const { return rect_; }

    virtual void draw(CellBuffer& screen) = 0;

    // Returns true when the key was used.
    virtual bool handleKey(const Key&) { return false; }

private:
    Rect rect_;
};

}  // namespace tui
