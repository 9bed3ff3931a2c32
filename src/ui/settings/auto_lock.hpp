#pragma once
// The auto-lock choice of the settings page: the label of a number of idle minutes, the six
// minutes that can be picked, and the row with its combo box. A stored value outside the choices
// is shown by its own label and stays until the user picks another.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// In the popup's order; 0 (never) comes last.
inline constexpr std::array<std::uint32_t, 6> kAutoLockChoices{1, 5, 15, 30, 60, 0};

// "Nunca", "1 minuto", "1 hora", otherwise "{n} minutos".
[[nodiscard]] std::string auto_lock_label(std::uint32_t minutes);

// The row: title and subtitle on the left, on the right a combo box (at least 140 wide) showing
// the current label. Picking a choice other than the current one writes it and sets `changed`.
void settings_row_auto_lock(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle,
                            std::uint32_t& minutes, bool& changed);

// The popup's entries, one selectable label per choice.
void auto_lock_choices_popup(Ui& ui, std::uint32_t& minutes, bool& changed);

}  // namespace vestrel::ui
