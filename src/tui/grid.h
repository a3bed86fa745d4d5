#pragma once
// Rows and columns of fixed or proportional size, optional one-cell borders around and
// between the cells, items spanning several cells, one item with the focus.
#include <memory>
#include <vector>

#include "tui/widget.h"

namespace tui {

struct TrackSize {
    bool proportional = false;
    int value = 0;  // cells when fixed, parts when proportional
    static TrackSize fixed(int cells) { return TrackSize{false, cells}; }
    static TrackSize parts(int n) { return TrackSize{true, n}; }
};

class Grid : public Widget {
public:
    void setRows(std::vector<TrackSize> rows) { rows_ = std::move(rows); }
    void setColumns(std::vector<TrackSize> columns) { columns_ = std::move(columns); }
    void setBorders(bool on) { borders_ = on; }
    void setBorderColor(Color c) { borderColor_ = c; }

    // The item is shown only while the grid is at least minGridHeight x minGridWidth.
    void addItem(std::shared_ptr<Widget> item, int row, int column, int rowSpan, int columnSpan,
                 int minGridHeight, int minGridWidth, bool focus);

    void setRect(const Rect& rect) override;
    void draw(CellBuffer& screen) override;
    bool handleKey(const Key& key) override;

    // Sizes of the tracks after the last setRect (for tests).
    static std::vector<int> trackSizes(const std::vector<TrackSize>& tracks, int available);

private:
    struct Item {
        std::shared_ptr<Widget> widget;
        int row, column, rowSpan, columnSpan, minGridHeight, minGridWidth;
        bool visible = false;
    };
    std::vector<TrackSize> rows_;
    std::vector<TrackSize> columns_;
    std::vector<Item> items_;
    Widget* focused_ = nullptr;
    bool borders_ = false;
    Color borderColor_ = colors::White;
};

}  // namespace tui
