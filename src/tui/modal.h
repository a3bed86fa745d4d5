#pragma once
// A modal dialog: a framed box centred on the screen, its text wrapped and centred, its
// buttons centred below. Tab and the arrow keys move the focus between the buttons, Enter
// presses the focused one, Escape reports a cancel (index -1, empty label).
#include <functional>
#include <string>
#include <vector>

#include "tui/widget.h"

namespace tui {

class Modal : public Widget {
public:
    using DoneFunction = std::function<void(int buttonIndex, const std::string& buttonLabel)>;

    void setText(const std::string& text) { text_ = text; }
    void addButtons(const std::vector<std::string>& labels);
    void setBackgroundColor(Color c) { background_ = c; }
    void setDoneFunction(DoneFunction fn) { done_ = std::move(fn); }

    const std::string& text() const { return text_; }
    const std::vector<std::string>& buttons() const { return buttons_; }
    Color backgroundColor() const { return background_; }
    int focusedButton() const { return focus_; }

    // The dialog's frame as it is drawn within the current rect.
    Rect frame() const;

    void draw(CellBuffer& screen) override;
    bool handleKey(const Key& key) override;

private:
    int buttonsWidth() const;
    int innerWidth() const;

    std::string text_;
    std::vector<std::string> buttons_;
    Color background_ = colors::Blue;
    DoneFunction done_;
    int focus_ = 0;
};

}  // namespace tui
