#pragma once
// The modal sheet over the main view: a backdrop dimming the whole window, and above it one
// centred, rounded, shadowed card holding a sheet's content. Every kind of sheet (add, edit,
// delete confirmation) is drawn through show_modal_sheet, under one fixed identity, on a layer
// above the central area and below the toast.
//
// While a sheet is drawn, nothing under the backdrop reacts to the pointer; the frame in which
// the sheet appears takes the keyboard focus away from the central area (a focused search field
// stops taking typed text).
#include <functional>
#include <string_view>

#include <imgui.h>

#include "ui/theme/palette.hpp"

namespace vestrel::ui {

class Ui;

inline constexpr float kSheetMaxContentWidth = 400.0f;
inline constexpr float kSheetMargin = 20.0f;
inline constexpr float kSheetCornerRadius = 14.0f;
inline constexpr ImVec2 kSheetShadowOffset{0.0f, 16.0f};
inline constexpr float kSheetShadowBlur = 48.0f;

// Backdrop and shadow strengths of the two looks (black at these alphas).
[[nodiscard]] constexpr Color sheet_backdrop_color(const Palette& palette) {
  return palette.dark ? Color{0, 0, 0, 150} : Color{0, 0, 0, 70};
}
[[nodiscard]] constexpr Color sheet_shadow_color(const Palette& palette) {
  return palette.dark ? Color{0, 0, 0, 160} : Color{0, 0, 0, 50};
}

// The content of one sheet for one frame. `keep_open` starts true in every frame; setting it to
// false closes the sheet at the end of the frame. The content is drawn at the card's inner
// top-left corner, with ImGui::GetContentRegionAvail().x as its width (at most 400 points).
using SheetContent = std::function<void(bool& keep_open)>;

// Draws the sheet for this frame and returns its keep-open answer: false when the content said
// so, on a click on the backdrop, or on a plain Escape press while this sheet is the topmost modal
// and no popup is open, also from a focused text field of the sheet (that press is consumed).
// `kind` tells the kinds of sheet apart: the first frame of a kind (and of a sheet after none)
// lays the content out unseen, so the card appears at its own size rather than the previous
// sheet's.
[[nodiscard]] bool show_modal_sheet(Ui& ui, const Palette& palette, int kind, const SheetContent& content);

inline constexpr std::string_view kSheetCloseTooltip = "Fechar (Esc)";

// A sheet's header row: the title (17 pt semibold) and, at the right end, the close button
// "Fechar (Esc)". True when that button was clicked (Escape is the host's).
[[nodiscard]] bool sheet_header(Ui& ui, const Palette& palette, std::string_view title);

}  // namespace vestrel::ui
