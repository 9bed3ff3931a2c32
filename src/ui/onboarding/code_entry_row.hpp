#pragma once
// The six-box input of the e-mail code: an invisible single-line editor over a 340 x 52 row
// carries typing, pasting and the keyboard focus; six boxes show its digits and a blinking caret.
// Only ASCII digits are kept, at most six.
#include <string>
#include <string_view>

#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kCodeInputName = "Código de 6 dígitos";

struct CodeRowResult {
  bool has_focus = false;  // the editor holds the keyboard focus (or gave it up by Enter this frame)
  bool changed = false;    // the digits changed this frame
};

// Keeps the ASCII digits of `code` in order, at most six.
void keep_code_digits(std::string& code);

// `focus_request`: the editor takes the keyboard focus this frame. `window_focused`: the window
// has the desktop's focus (the boxes show the focus and the caret only then). When `code` was
// emptied by the caller while the editor is active, the editor's own copy is emptied too.
CodeRowResult code_entry_row(Ui& ui, const Palette& palette, std::string& code, bool focus_request,
                             bool window_focused);

}  // namespace vestrel::ui
