#pragma once
// Colours are given as RGB. Colours that are entries of the terminal's basic palette also carry
// their palette index, so that a terminal without direct colour shows its own shade of them.
#include <cstdint>

namespace tui {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::int16_t palette = -1;  // 0..15 for the basic palette colours, else -1

    constexpr std::uint32_t rgb() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

constexpr Color rgbColor(std::uint32_t rgb) {
    return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb), -1};
}
constexpr Color paletteColor(std::uint32_t rgb, int index) {
    Color c = rgbColor(rgb);
    c.palette = static_cast<std::int16_t>(index);
    return c;
}

// Named colours.
namespace colors {
inline constexpr Color Black = paletteColor(0x000000, 0);
inline constexpr Color Green = paletteColor(0x008000, 2);
inline constexpr Color Silver = paletteColor(0xC0C0C0, 7);
inline constexpr Color Gray = paletteColor(0x808080, 8);
inline constexpr Color Red = paletteColor(0xFF0000, 9);
inline constexpr Color Blue = paletteColor(0x0000FF, 12);
inline constexpr Color White = paletteColor(0xFFFFFF, 15);
inline constexpr Color Orange = rgbColor(0xFFA500);
inline constexpr Color DarkGray = rgbColor(0xA9A9A9);
inline constexpr Color LightCyan = rgbColor(0xE0FFFF);
inline constexpr Color Yellow = rgbColor(0xFFFF00);
inline constexpr Color YellowGreen = rgbColor(0x9ACD32);
}  // namespace colors

// The terminal colour number that shows c on a terminal with `count` colours: the RGB value
// itself with direct colour (count of 2^24), else the palette index or the nearest entry of
// the 256-colour cube and gray ramp, else the nearest of the 16 (or 8) basic colours.
int terminalColorNumber(const Color& c, int count);

// The nearest entry among xterm's colours 16..255.
int nearest256(std::uint32_t rgb);
// The nearest of the first `count` (8 or 16) basic colours.
int nearestBasic(std::uint32_t rgb, int count);

// Black or white, whichever reads better on the given background.
Color contrastingText(const Color& background);

}  // namespace tui
