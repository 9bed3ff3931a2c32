#pragma once
// The building blocks of the settings page: a titled section with its card, the rows inside the
// card (text on the left, a control against the right edge) with hairlines between them, and
// the small pieces the rows share. None of them keeps state between frames.
#include <functional>
#include <initializer_list>
#include <string_view>

#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

inline constexpr float kSettingsControlColumn = 190.0f;  // the text column leaves this to the control

// Vertical space of exactly `height` points (the page lays itself out without item spacing).
void settings_gap(float height);

// A frame without fill or stroke: `inside` drawn with these inner margins, the available width
// ending `right` points before the current right edge.
void settings_inset(float left, float right, float top, float bottom, const std::function<void()>& inside);

// The heading (12.5 pt, Palette::text_faint) and, 4 points below, a card as wide as the available
// width holding `inside`.
void settings_section(Ui& ui, const Palette& palette, std::string_view heading, const std::function<void()>& inside);

// Rows of a card: 6 points above and below each, a hairline in Palette::border between two.
void settings_rows(const Palette& palette, std::initializer_list<std::function<void()>> rows);

// A right-hand control: its size (the row places it before it is drawn) and its drawing step.
struct SettingsControl {
  ImVec2 size{0.0f, 0.0f};
  std::function<void()> draw;  // empty: no control
};

// One row: title (14 pt) and, when not empty, subtitle (12.5 pt) in a column of the available
// width minus 190, the control against the right edge, both centred vertically.
void settings_row(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle,
                  const SettingsControl& control);

// A text of `size` points in `family`, centred horizontally in the available width.
void settings_centered_text(Ui& ui, FontFamily family, float size, Color color, std::string_view text);

// A text wrapping within `width` from the layout position, published as a label.
void settings_wrapped_text(Ui& ui, FontFamily family, float size, Color color, std::string_view text, float width);

// A rotating arc `size` points wide at the layout position.
void settings_spinner(Ui& ui, float size, Color color);

}  // namespace vestrel::ui
