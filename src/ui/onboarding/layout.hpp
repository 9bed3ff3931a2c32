#pragma once
// The shared look of the onboarding screens: a 340-point column centred in the window, the icon
// badge, the header, the worker's notice line, the main button or its busy box, and the busy
// screen shown while nothing is known yet. None of these pieces keeps state between frames.
#include <functional>
#include <string_view>

#include "app/shared_ui_state.hpp"
#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

inline constexpr float kScreenColumnWidth = 340.0f;
inline constexpr float kScreenColumnBottomSpace = 24.0f;
inline constexpr char32_t kBadgeGlyph = 0xE2FE;
inline constexpr char32_t kNoticeGlyph = 0xE4E2;
inline constexpr char32_t kNoticeOfflineGlyph = 0xE1B6;

// The top space of an onboarding screen whose content is `content_height` tall.
[[nodiscard]] float screen_top_space(float available_height, float content_height);

// The screen pattern: `top_space` (rounded to 1/32 point), the centred column with `content`,
// 24 points below it.
void screen_column(Ui& ui, float top_space, const std::function<void()>& content);

// Whether a focus request made now reaches the column's next field: not in the column's first
// frame, which the toolkit lays out hidden.
[[nodiscard]] bool column_takes_focus();

// One label of the column, centred, wrapping at the column's width.
void column_label(Ui& ui, FontFamily family, float size, Color color, std::string_view text);
// Vertical space of `points`.
void column_space(float points);

void icon_badge(Ui& ui, const Palette& palette);
void screen_header(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle);
void notice_line(Ui& ui, const SharedUiState& shared, Color color);
// The toolkit-less spinner: a rotating arc `size` points wide at the layout position.
void spinner(Ui& ui, float size, Color color);
// The main action, or while `busy` a 340 x 38 busy box (then always false).
bool primary_button_or_busy(Ui& ui, const Palette& palette, bool busy, std::string_view label, bool enabled);
void show_busy_screen(float top_space, const Palette& palette, Ui& ui);

}  // namespace vestrel::ui
