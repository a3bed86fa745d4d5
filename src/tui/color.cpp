/*
 * Maps RGB colours to the colour numbers of terminals with 8, 16, 256 or direct colour, and picks
 * a readable text colour for a background. Nearest means the smallest squared RGB distance to the
 * colours xterm256 and kBasic give.
 */
#include "tui/color.h"

#include <array>
#include <limits>

namespace tui {
namespace {

constexpr int kDirectColors = 1 << 24;

constexpr std::array<std::uint32_t, 16> kBasic = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int distance(std::uint32_t a, std::uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Indexes 16..231 form a 6x6x6 cube indexed red-major, e.g. 196: i = 180, red level 5, green (30 %
// 6) = 0, blue 0, so 0xFF0000. Indexes 232..255 form a gray ramp from 8 to 238 in steps of 10.
std::uint32_t xterm256(int index) {
    if (index < 16) return kBasic[static_cast<std::size_t>(index)];
    if (index < 232) {
        int i = index - 16;
        auto r = static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(i / 36)]);
        auto g = static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>((i / 6) % 6)]);
        auto b = static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(i % 6)]);
        return (r << 16) | (g << 8) | b;
    }
    auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (v << 16) | (v << 8) | v;
}

}  // namespace

int nearest256(std::uint32_t rgb) {
    // Only 16..255 are searched, so the result is never a basic palette index; the strict < keeps
    // the lower index on ties.
    int best = 16;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 16; i < 256; ++i) {
        int d = distance(rgb, xterm256(i));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int nearestBasic(std::uint32_t rgb, int count) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count && i < 16; ++i) {
        int d = distance(rgb, kBasic[static_cast<std::size_t>(i)]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int terminalColorNumber(const Color& c, int count) {
    if (count >= kDirectColors) return static_cast<int>(c.rgb());
    // Palette colours keep their own index on 256-colour terminals; all others go to the nearest
    // cube or gray entry.
    if (count >= 256) return c.palette >= 0 ? c.palette : nearest256(c.rgb());
    int basic = count >= 16 ? 16 : 8;
    // Example: with count 8, Red (index 9) lies beyond the 8 basic colours, so it takes the
    // nearest of 0..7 by RGB.
    if (c.palette >= 0 && c.palette < basic) return c.palette;
    return nearestBasic(c.rgb(), basic);
}

Color contrastingText(const Color& background) {
    // Perceived brightness (ITU-R BT.601 weights), 0..255000.
    int luma = 299 * background.r + 587 * background.g + 114 * background.b;
    // Example: Blue gives 114 * 255 = 29070, below 128000, so white text; White gives 255000, so
    // black text.
    return luma >= 128000 ? colors::Black : colors::White;
}

}  // namespace tui
