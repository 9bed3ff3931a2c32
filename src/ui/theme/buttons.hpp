#pragma once
// The window's buttons and links, painted from the frame's palette: each takes its place in the
// caller's layout, animates its hover state, publishes an accessible node, sets the pointer
// cursor and returns the interaction result; the caller decides what a click does.
#include <string_view>

#include "ui/theme/palette.hpp"
#include "ui/toolkit/response.hpp"

namespace vestrel::ui {

class Ui;

inline constexpr float kButtonHeight = 38.0f;
inline constexpr float kIconButtonSize = 32.0f;

// Accent-filled main action, width x 38. Disabled: accent faded by 0.45, no hover, no clicks,
// no focus.
Response primary_button(Ui& ui, const Palette& palette, std::string_view text, bool enabled, float width);
// Neutral action, always enabled, with a hairline stroke.
Response secondary_button(Ui& ui, const Palette& palette, std::string_view text, float width);
// Destructive action in Palette::danger with white text; never a pressed state or a hand cursor.
Response danger_button(Ui& ui, const Palette& palette, std::string_view text, bool enabled, float width);
// Clickable 13 pt text, underlined while hovered. Callers pass text_muted and text_faint.
Response link_button(Ui& ui, Color text_color, Color underline_color, std::string_view text);
// A 32 x 32 glyph button (one icon-font character) with a hover tooltip; the tooltip names it.
Response icon_button(Ui& ui, const Palette& palette, std::string_view glyph, std::string_view tooltip);

// What a sheet or dialog shown as a modal knows about this frame.
struct ModalResult {
  Response area;      // the modal's own area (close_requested: a close from inside it)
  Response backdrop;  // the dimmed surface around it
  bool topmost = true;
  bool popup_open = false;
};

// True on a backdrop click, a close asked from inside the area, or a plain Escape press while
// this is the topmost modal and no popup is open, whether or not a text field of the modal has
// the keyboard focus; only that Escape press is consumed.
bool close_requested(const ModalResult& modal);

// A plain Escape press this frame that nothing has consumed.
bool escape_pressed();

}  // namespace vestrel::ui
