#pragma once
// Named pages drawn in the order they were added; the last visible page gets the keys.
#include <memory>
#include <string>
#include <vector>

#include "tui/widget.h"

namespace tui {

class Pages : public Widget {
public:
    // Replaces a page of the same name. A resized page always fills the container.
    void addPage(const std::string& name, std::shared_ptr<Widget> page, bool resize, bool visible);
    void removePage(const std::string& name);
    void showPage(const std::string& name);  // visible, and moved on top of the others
    void hidePage(const std::string& name);
    bool hasPage(const std::string& name) const;
    bool isVisible(const std::string& name) const;
    Widget* page(const std::string& name) const;

    void setRect(const Rect& rect) override;
    void draw(CellBuffer& screen) override;
    bool handleKey(const Key& key) override;

private:
    struct Page {
        std::string name;
        std::shared_ptr<Widget> widget;
        bool resize;
        bool visible;
    };
    std::vector<Page> pages_;
};

}  // namespace tui
