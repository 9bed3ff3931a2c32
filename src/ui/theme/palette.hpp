#pragma once
// The frame's colours: a plain value built each frame for the resolved light or dark look and
// passed to every screen and widget. The only source of colours for the program's own drawing.
#include "ui/theme/color.hpp"

namespace vestrel::ui {

struct Palette {
  Color bg;             // window, panels, sheets, clear colour
  Color surface;        // cards, fields, idle widgets
  Color surface_hover;  // hovered or raised surfaces, tracks
  Color border;         // hairline strokes
  Color text;
  Color text_muted;
  Color text_faint;
  Color warning;        // warnings, links, focus and selection strokes, the text cursor
  Color accent;         // primary fills, the toast's glyph
  Color accent_soft;    // translucent accent tint
  Color on_accent;      // text on accent fills
  Color success;
  Color danger;
  bool dark = false;
  constexpr bool operator==(const Palette&) const = default;
};

inline constexpr Palette kLightPalette{
    .bg = {251, 251, 252, 255},
    .surface = {242, 242, 244, 255},
    .surface_hover = {234, 234, 237, 255},
    .border = {2, 2, 2, 23},
    .text = {23, 23, 26, 255},
    .text_muted = {17, 17, 19, 191},
    .text_faint = {14, 14, 16, 153},
    .warning = {163, 94, 0, 255},
    .accent = {238, 154, 26, 255},
    .accent_soft = {20, 12, 0, 26},
    .on_accent = {26, 18, 5, 255},
    .success = {30, 142, 90, 255},
    .danger = {207, 47, 54, 255},
    .dark = false,
};

inline constexpr Palette kDarkPalette{
    .bg = {15, 15, 17, 255},
    .surface = {25, 25, 28, 255},
    .surface_hover = {34, 34, 38, 255},
    .border = {19, 19, 19, 19},
    .text = {237, 237, 239, 255},
    .text_muted = {176, 176, 177, 189},
    .text_faint = {130, 130, 131, 140},
    .warning = {245, 165, 36, 255},
    .accent = {245, 165, 36, 255},
    .accent_soft = {30, 20, 4, 31},
    .on_accent = {26, 18, 5, 255},
    .success = {82, 196, 140, 255},
    .danger = {240, 95, 99, 255},
    .dark = true,
};

[[nodiscard]] constexpr const Palette& palette_for(bool dark) { return dark ? kDarkPalette : kLightPalette; }

}  // namespace vestrel::ui
