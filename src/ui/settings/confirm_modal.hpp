#pragma once
// The modal that holds a settings confirmation: a backdrop dimming the whole window (black at
// alpha 150 in the dark palette, 70 in the light one) that takes every click meant for what lies
// under it, and a centred frame (fill Palette::bg, 1 pt Palette::border, radius 14, margin 20) of
// a fixed content width.
#include <functional>

#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// Draws the modal with `content`. `close` is the frame's close mark: when the content left it
// false, it becomes true on a click on the backdrop or a plain Escape press (then consumed).
void settings_confirm_modal(Ui& ui, const Palette& palette, float content_width, bool& close,
                            const std::function<void()>& content);

}  // namespace vestrel::ui
