/*
 * Tests tui::Modal and tui::Pages. ModalTest builds a two-button dialog with Cyrillic text and a
 * done callback that records each press as index and label. Against it the tests check focus
 * movement by key, what Enter and Escape report, the centred frame and its cells, and how long
 * text wraps. Pages is checked with Named widgets that mark one cell and count keys: visible pages
 * draw in the order added, keys go only to the top visible page, hiding keeps a page and removing
 * drops it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tui/modal.h"
#include "tui/pages.h"
#include "tui/text.h"

namespace {

using tui::Key;
using tui::KeyCode;

// One call of the done function as recorded by the fixture.
struct Press {
    int index;
    std::string label;
};

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        modal.setText("Обнаружена новая версия");
        modal.addButtons({"ДА", "Нет"});
        modal.setBackgroundColor(tui::colors::YellowGreen);
        modal.setDoneFunction([this](int i, const std::string& l) { presses.push_back({i, l}); });
        modal.setRect({0, 0, 60, 20});
    }
    tui::Modal modal;
    std::vector<Press> presses;
};

TEST_F(ModalTest, KeysMoveTheFocusEnterPressesEscapeCancels) {
    struct Step {
        KeyCode key;
        int focusAfter;
    };
    // With two buttons every move key toggles the focus and wraps, so the focus alternates 0 and 1
    // and ends on 1 after BackTab.
    const Step steps[] = {{KeyCode::Tab, 1}, {KeyCode::Tab, 0}, {KeyCode::Right, 1}, {KeyCode::Left, 0},
                          {KeyCode::Up, 1},  {KeyCode::Down, 0}, {KeyCode::BackTab, 1}};
    EXPECT_EQ(modal.focusedButton(), 0);
    for (const auto& s : steps) {
        modal.handleKey(Key{s.key});
        EXPECT_EQ(modal.focusedButton(), s.focusAfter);
    }
    // Enter presses the focused button 1, "Нет". Escape reports index -1 with an empty label
    // instead of any button.
    modal.handleKey(Key{KeyCode::Enter});
    modal.handleKey(Key{KeyCode::Escape});
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].index, 1);
    EXPECT_EQ(presses[0].label, "Нет");
    EXPECT_EQ(presses[1].index, -1);
    EXPECT_EQ(presses[1].label, "");
}

TEST_F(ModalTest, DrawsACentredFramedBoxWithTextAndButtonsInItsBackground) {
    tui::CellBuffer screen(60, 20);
    modal.draw(screen);
    tui::Rect f = modal.frame();
    // Text of 23 cells, buttons of 6 + 2 + 7 cells: the box is the text plus frame and margins.
    EXPECT_EQ(f, (tui::Rect{(60 - 27) / 2, (20 - 5) / 2, 27, 5}));
    EXPECT_EQ(screen.at(f.x, f.y).ch, U'┌');
    EXPECT_EQ(screen.at(f.x + f.width - 1, f.y + f.height - 1).ch, U'┘');
    EXPECT_EQ(screen.rowText(f.y + 1, f.x + 2, 23), "Обнаружена новая версия");
    // The 23-cell button row spreads the buttons evenly: 6 blanks, "ДА", 6 blanks, "Нет", 6
    // blanks.
    EXPECT_EQ(screen.rowText(f.y + 3, f.x + 2, 23), "      ДА      Нет      ");
    // Cells inside the frame take the dialog background, blank ones included.
    EXPECT_EQ(screen.at(f.x + 1, f.y + 2).bg, tui::colors::YellowGreen);
    // The focused button stands out from the other.
    EXPECT_NE(screen.at(f.x + 8, f.y + 3).bg, screen.at(f.x + 16, f.y + 3).bg);
    // Outside the box nothing is drawn.
    EXPECT_EQ(screen.at(0, 0).bg, tui::colors::Black);
}

TEST(ModalWrap, LongTextWrapsWithinHalfTheScreenAndStaysCentred) {
    tui::Modal modal;
    // One 61-character paragraph with a single blank, then a line break and the error line.
    modal.setText(std::string(30, 'a') + " " + std::string(30, 'b') + "\nERROR: 2001");
    modal.addButtons({"Выход"});
    modal.setRect({0, 0, 80, 24});
    tui::CellBuffer screen(80, 24);
    modal.draw(screen);
    tui::Rect f = modal.frame();
    // Text is capped at half of 80, or 40 cells, so the paragraph breaks at its blank into two
    // 30-cell lines. Each is centred with 5 blanks on either side.
    EXPECT_EQ(f.width, 44);  // 40 text cells, frame and margins
    EXPECT_EQ(f.height, 7);  // three text lines, a blank, the button row and the frame
    EXPECT_EQ(screen.rowText(f.y + 1, f.x + 2, 40), std::string(5, ' ') + std::string(30, 'a') + std::string(5, ' '));
    // The 11 cells of "ERROR: 2001" centre with 14 blanks left and 15 right, the odd cell going to
    // the right.
    EXPECT_EQ(screen.rowText(f.y + 3, f.x + 2, 40), std::string(14, ' ') + "ERROR: 2001" + std::string(15, ' '));
}

class Named : public tui::Widget {
public:
    explicit Named(char32_t c) : c_(c) {}
    // Draws at the absolute cell (0,0) whatever its rect, so a page drawn later overwrites one
    // drawn earlier.
    void draw(tui::CellBuffer& s) override { s.set(0, 0, c_, tui::colors::White, tui::colors::Black); }
    bool handleKey(const Key&) override {
        ++keys;
        return true;
    }
    int keys = 0;

private:
    char32_t c_;
};

TEST(Pages, DrawsVisiblePagesInOrderAndRoutesKeysToTheTopOne) {
    tui::Pages pages;
    pages.setRect({0, 0, 3, 1});
    auto a = std::make_shared<Named>(U'a');
    auto b = std::make_shared<Named>(U'b');
    pages.addPage("main", a, true, true);
    // The modal page is added with its last flag false, so only "main" draws until showPage.
    pages.addPage("modal", b, true, false);
    // Adding a page sizes it to the Pages rect even while it is hidden.
    EXPECT_EQ(b->rect(), (tui::Rect{0, 0, 3, 1}));
    tui::CellBuffer s(3, 1);
    pages.draw(s);
    EXPECT_EQ(s.at(0, 0).ch, U'a');
    pages.handleKey(Key{KeyCode::Enter});
    pages.showPage("modal");
    pages.draw(s);
    EXPECT_EQ(s.at(0, 0).ch, U'b');
    // With "modal" on top only b gets the key, so a stays at 1.
    pages.handleKey(Key{KeyCode::Enter});
    EXPECT_EQ(a->keys, 1);
    EXPECT_EQ(b->keys, 1);
    pages.hidePage("modal");
    EXPECT_TRUE(pages.hasPage("modal"));
    EXPECT_FALSE(pages.isVisible("modal"));
    pages.showPage("main");
    pages.removePage("main");
    EXPECT_FALSE(pages.hasPage("main"));
}

}  // namespace
