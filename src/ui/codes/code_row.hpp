#pragma once
// One account of the code list as a 62-point row: the lettered avatar, the issuer and label, the
// favourite star, the live code in two halves, and the countdown ring (a green check for a moment
// after a copy). A click copies the code the row shows; a secondary click opens the row's menu
// (copy, favourite, edit, delete). The row changes nothing itself: it returns what was asked.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/uuid/uuid.hpp"
#include "ui/theme/palette.hpp"

namespace vestrel {
struct Account;
}

namespace vestrel::ui {

class Ui;

inline constexpr float kCodeRowHeight = 62.0f;

// What a row or its menu asks the list to do in this frame.
struct CodeRowAction {
  struct Copy {
    std::string code;  // the code as the row showed it in this frame, digits only
    Uuid account_id;
  };
  struct ToggleFavorite {
    Uuid account_id;
    bool favorite = false;  // the new flag
  };
  struct Edit {
    Uuid account_id;
  };
  struct Delete {
    Uuid account_id;
  };
  std::variant<Copy, ToggleFavorite, Edit, Delete> value;
};

struct CodeRowState {
  bool selected = false;  // the keyboard selection is on this row
  bool copied = false;    // this account was copied less than 1.4 s ago
};

// Draws the row at the layout position across the available width; `now` is the frame's Unix
// time. Rows outside the visible region only take their place (a selected one still scrolls
// itself into view).
[[nodiscard]] std::optional<CodeRowAction> code_row(Ui& ui, const Palette& palette, const Account& account, double now,
                                                    CodeRowState state);

// The row's menu, drawn while its popup is open; a chosen entry replaces the slot's action.
void code_row_context_menu(Ui& ui, std::optional<CodeRowAction>& slot, const Account& account, std::string_view code,
                           const Palette& palette);

// `text` in `font` at `size` points, cut at any character and ended with "…" when it is wider
// than `max_width`; unchanged when it fits.
[[nodiscard]] std::string elide_to_width(ImFont* font, float size, std::string_view text, float max_width);

// Whether a text input holds the keyboard focus (is being edited).
[[nodiscard]] bool text_input_has_focus();

}  // namespace vestrel::ui
