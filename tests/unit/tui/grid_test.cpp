/*
 * Tests tui::Grid: how trackSizes divides a length among fixed and proportional tracks, and where
 * items that span cells land inside drawn borders whose lines join. It also checks that keys reach
 * the item added with the focus flag, and that an item is hidden while the grid is below its
 * minimum. Probe widgets fill their rect with one letter and count keys, so each placement shows
 * up directly in the drawn rows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tui/grid.h"

namespace {

// Fills its area with one letter and records the keys it gets.
class Probe : public tui::Widget {
public:
    explicit Probe(char32_t letter) : letter_(letter) {}
    // Fills exactly its own rect, so the drawn rows show where the grid put it.
    void draw(tui::CellBuffer& screen) override { screen.fill(rect(), letter_, tui::colors::White, tui::colors::Black); }
    bool handleKey(const tui::Key&) override {
        ++keys;
        return true;
    }
    int keys = 0;

private:
    char32_t letter_;
};

TEST(GridTrackSizes, FixedFirstThenProportionalShares) {
    using tui::TrackSize;
    // 56 minus the fixed 4 and 1 leaves 51 for the one proportional track.
    EXPECT_EQ(tui::Grid::trackSizes({TrackSize::fixed(4), TrackSize::parts(1), TrackSize::fixed(1)}, 56),
              (std::vector<int>{4, 51, 1}));
    // 197 split 5:2 gives the first share 140, rounded down from 140.7, and the last takes the
    // remaining 57. With 77 the split is exact at 55 and 22.
    EXPECT_EQ(tui::Grid::trackSizes({TrackSize::parts(5), TrackSize::parts(2)}, 197), (std::vector<int>{140, 57}));
    EXPECT_EQ(tui::Grid::trackSizes({TrackSize::parts(5), TrackSize::parts(2)}, 77), (std::vector<int>{55, 22}));
    // Not enough room: fixed tracks shrink, proportional ones get nothing.
    EXPECT_EQ(tui::Grid::trackSizes({TrackSize::fixed(4), TrackSize::parts(1), TrackSize::fixed(1)}, 3),
              (std::vector<int>{3, 0, 0}));
}

TEST(Grid, PlacesSpanningItemsInsideBordersAndJoinsTheLines) {
    auto top = std::make_shared<Probe>(U'T');
    auto left = std::make_shared<Probe>(U'L');
    auto right = std::make_shared<Probe>(U'R');
    tui::Grid grid;
    grid.setRows({tui::TrackSize::fixed(1), tui::TrackSize::parts(1)});
    grid.setColumns({tui::TrackSize::parts(1), tui::TrackSize::parts(1)});
    grid.setBorders(true);
    // top sits at row 0, column 0, spanning one row and both columns; only left is added with the
    // focus flag set.
    grid.addItem(top, 0, 0, 1, 2, 0, 0, false);
    grid.addItem(left, 1, 0, 1, 1, 0, 0, true);
    grid.addItem(right, 1, 1, 1, 1, 0, 0, false);
    // In 7×5 with borders, three vertical lines leave 4 columns split 2 and 2. Three horizontal
    // lines leave 2 rows, 1 fixed and 1 shared. top spans both columns plus the line between them,
    // so its width is 5.
    grid.setRect({0, 0, 7, 5});
    EXPECT_EQ(top->rect(), (tui::Rect{1, 1, 5, 1}));
    EXPECT_EQ(left->rect(), (tui::Rect{1, 3, 2, 1}));
    EXPECT_EQ(right->rect(), (tui::Rect{4, 3, 2, 1}));

    tui::CellBuffer screen(7, 5);
    grid.draw(screen);
    // The middle vertical line starts below top because top spans both columns, so ┬ and ┴ appear
    // only where it meets the lines.
    const char* expected[] = {
        "┌─────┐",
        "│TTTTT│",
        "├──┬──┤",
        "│LL│RR│",
        "└──┴──┘",
    };
    for (int y = 0; y < 5; ++y) EXPECT_EQ(screen.rowText(y), expected[y]) << "row " << y;

    // Keys go to the item that took the focus.
    grid.handleKey(tui::Key{tui::KeyCode::Enter});
    EXPECT_EQ(left->keys, 1);
    EXPECT_EQ(right->keys, 0);
}

TEST(Grid, HidesAnItemWhileTheGridIsSmallerThanItsMinimum) {
    auto item = std::make_shared<Probe>(U'X');
    tui::Grid grid;
    grid.setRows({tui::TrackSize::parts(1)});
    grid.setColumns({tui::TrackSize::parts(1)});
    grid.addItem(item, 0, 0, 1, 1, 3, 0, false);
    tui::CellBuffer screen(4, 2);
    grid.setRect({0, 0, 4, 2});
    grid.draw(screen);
    // At height 2 the item's minimum of 3 is not met, so nothing is drawn and the row stays blank.
    EXPECT_EQ(screen.rowText(0), "    ");
    // The buffer is grown before the larger rect is drawn into it.
    screen.resize(4, 3);
    grid.setRect({0, 0, 4, 3});
    grid.draw(screen);
    EXPECT_EQ(screen.rowText(0), "XXXX");
}

}  // namespace
