#pragma once
// Text as the widgets draw it: UTF-8 decoded to code points, one cell per code point.
// Bytes that are not valid UTF-8 and control characters become the replacement character, so
// nothing from outside reaches the terminal as a control sequence.
#include <string>
#include <string_view>
#include <vector>

#include "tui/cell_buffer.h"

namespace tui {

inline constexpr char32_t kReplacement = U'\uFFFD';

enum class Align { Left, Center, Right };

// Decodes UTF-8; each invalid byte and each control character (C0, DEL, C1) gives one
// replacement character. Tabs are kept only when keepTabs is set.
std::u32string decodeUtf8(std::string_view text, bool keepTabs = false);
std::string toUtf8(std::u32string_view text);

// Length in cells, the number of code points after decoding.
int textWidth(std::string_view text);

// Places text in row y, cells x..x+width-1, aligned; what does not fit is cut off: the end
// for left alignment, the start for right alignment, both ends for centring. Only the cells
// of the text change; their background stays. Returns the number of cells written.
int printText(CellBuffer& buffer, std::string_view text, int x, int y, int width, Align align, Color fg);
int printText(CellBuffer& buffer, std::u32string_view text, int x, int y, int width, Align align, Color fg);

// Splits text at line breaks and wraps each line at word boundaries to at most width cells;
// words longer than width are broken.
std::vector<std::u32string> wrapText(std::string_view text, int width);

}  // namespace tui
