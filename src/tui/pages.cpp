/*
 * Keeps named pages in a vector whose order is the stacking order. draw paints the visible pages
 * from first to last, so later pages cover earlier ones, and keys go only to the last visible
 * page. addPage and showPage put a page on top, while hidePage leaves it in place.
 */
#include "tui/pages.h"

#include <algorithm>

namespace tui {

void Pages::addPage(const std::string& name, std::shared_ptr<Widget> page, bool resize, bool visible) {
    // Removing any page of the same name first keeps names unique.
    removePage(name);
    // Resizing pages take the container's rect now and again on every later setRect.
    if (resize) page->setRect(rect());
    pages_.push_back(Page{name, std::move(page), resize, visible});
}

void Pages::removePage(const std::string& name) {
    std::erase_if(pages_, [&](const Page& p) { return p.name == name; });
}

void Pages::showPage(const std::string& name) {
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name; });
    if (it == pages_.end()) return;
    // Moving the page to the end raises it above all the others.
    Page page = std::move(*it);
    pages_.erase(it);
    page.visible = true;
    pages_.push_back(std::move(page));
}

void Pages::hidePage(const std::string& name) {
    for (Page& p : pages_)
        if (p.name == name) p.visible = false;
}

bool Pages::hasPage(const std::string& name) const { return page(name) != nullptr; }

bool Pages::isVisible(const std::string& name) const {
    return std::any_of(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name && p.visible; });
}

Widget* Pages::page(const std::string& name) const {
    for (const Page& p : pages_)
        if (p.name == name) return p.widget.get();
    return nullptr;
}

void Pages::setRect(const Rect& r) {
    Widget::setRect(r);
    for (Page& p : pages_)
        if (p.resize) p.widget->setRect(r);
}

void Pages::draw(CellBuffer& screen) {
    // A page's draw may not change the page set, but keep the widgets alive regardless.
    auto snapshot = pages_;
    for (Page& p : snapshot)
        if (p.visible) p.widget->draw(screen);
}

bool Pages::handleKey(const Key& key) {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        if (!it->visible) continue;
        std::shared_ptr<Widget> top = it->widget;  // the handler may replace the page
        // Only the topmost visible page is asked. Its answer is returned even when false, so lower
        // pages never see the key.
        return top->handleKey(key);
    }
    return false;
}

}  // namespace tui
