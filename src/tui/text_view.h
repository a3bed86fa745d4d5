#pragma once
// Lines of text, each centred (or aligned) within the view; a tab becomes four blanks.
#include <string>
#include <vector>

#include "tui/text.h"
#include "tui/widget.h"

namespace tui {

class TextView : public Widget {
public:
    void setText(const std::string& text);
    void setAlign(Align align) { align_ = align; }
    void setTextColor(Color c) { textColor_ = c; }
    void setBackgroundColor(Color c) { background_ = c; }

    void draw(CellBuffer& screen) override;

private:
    std::vector<std::u32string> lines_;
    Align align_ = Align::Left;
    Color textColor_ = colors::White;
    Color background_ = colors::Black;
};

}  // namespace tui
