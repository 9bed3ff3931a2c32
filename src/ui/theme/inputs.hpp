#pragma once
// Text fields, switches, two-way choices and the small texts that label forms. Each paints
// itself from the frame's palette, publishes an accessible node and changes only the value
// bound to it.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret_bytes.hpp"
#include "ui/theme/palette.hpp"
#include "ui/toolkit/response.hpp"

namespace vestrel::ui {

class Ui;

inline constexpr float kFieldTextSize = 14.5f;
inline constexpr float kCaptionSize = 12.5f;

// A framed single-line editor with a hint, bound to `text` (UTF-8, edited in place). The
// stroke is Palette::warning while the field has the keyboard focus. The bound text changes
// only through the user's edits: focusing, Escape, an emoji or a NUL byte in it leave it as it
// is. Focus given by code (focus_next_field) puts the cursor at the end, nothing selected.
Response text_field(Ui& ui, const Palette& palette, std::string& text, std::string_view hint, bool masked,
                    float width);
// The same for passwords and recovery keys: the text stays in zero-filling storage, and the
// editor's own copy is wiped when the field gives up the focus.
Response text_field(Ui& ui, const Palette& palette, SecretBytes& text, std::string_view hint, bool masked,
                    float width);

// The toolkit's own multi-line text box for secret text (pasted links), in the current font:
// the text stays in zero-filling storage, the box keeps no undo, and the editor's copy is wiped
// when the box gives up the focus. Draws no hint and publishes no node (the caller does).
Response secret_text_box(const char* label, SecretBytes& text, ImVec2 size);

// Gives the keyboard focus to the next text field drawn in this frame.
void focus_next_field();

// Takes the keyboard focus from whatever editor holds it and wipes the editor's own copy of its
// text (the screen that showed it is going away).
void release_active_field();

// An Enter (or keypad Enter) press is among this frame's input.
[[nodiscard]] bool enter_pressed();

// A 36 x 20 on/off switch bound to `on`; `label` only names it for accessibility.
Response toggle_switch(Ui& ui, const Palette& palette, bool& on, std::string_view label);

struct SegmentOption {
  std::uint32_t value;
  std::string_view label;
};
// Two segments with a sliding highlight, bound to `value`.
void segmented_control(Ui& ui, const Palette& palette, std::uint32_t& value, const SegmentOption (&options)[2]);

// The 12.5 pt caption above a form field.
void caption_label(Ui& ui, Color color, std::string_view text);

// A 12.5 pt text in its own colour, for the caller to show with show_label.
struct StyledText {
  std::string text;
  float size = kCaptionSize;
  Color color;
};
[[nodiscard]] StyledText small_text(std::string_view text, Color color);
void show_label(Ui& ui, const StyledText& styled);

}  // namespace vestrel::ui
