#pragma once
// A key press as the widgets receive it.

namespace tui {

enum class KeyCode { Rune, Enter, Escape, Tab, BackTab, Left, Right, Up, Down, CtrlC, Resize, Other };

struct Key {
    KeyCode code = KeyCode::Other;
    char32_t rune = 0;  // for KeyCode::Rune
};

}  // namespace tui
