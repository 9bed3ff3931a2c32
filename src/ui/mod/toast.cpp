/*
 * Draws the toast pill near the bottom of the display and derives its fade and slide from its age.
 * show_toast turns the posting instant into an age with toast_age, then into opacity and vertical
 * offset with toast_motion, and resets the stored toast once that yields nothing. Otherwise it
 * opens a borderless window that takes no input, sized by content_size, and paints the shadow, the
 * fill and toast_content inside it. Sizing and drawing measure the same two fonts and the same
 * glyph, so the window fits the row exactly. The style Alpha that show_toast pushes is what
 * toast_content reads to fade its glyph and text together with the pill.
 */
#include "ui/mod/toast.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/text/utf8.hpp"
#include "ui/theme/shadow.hpp"
#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {
namespace {

constexpr float kGlyphSize = 15.0f;
constexpr float kTextSize = 13.0f;
constexpr float kMarginX = 14.0f;
constexpr float kMarginY = 8.0f;
constexpr float kRadius = 18.0f;
constexpr ImVec2 kShadowOffset{0.0f, 6.0f};
constexpr float kShadowBlur = 18.0f;
constexpr float kShadowAlpha = 90.0f / 255.0f;

// Width is glyph, then item spacing, then text; height is the taller of the two. This matches the
// row toast_content lays out, so the window built from it fits its content exactly.
ImVec2 content_size(Ui& ui, std::string_view text, std::string_view glyph) {
  const ImVec2 g = text_size(ui.fonts().get(FontFamily::Proportional, kGlyphSize), kGlyphSize, glyph);
  const ImVec2 t = text_size(ui.fonts().get(FontFamily::Proportional, kTextSize), kTextSize, text);
  return ImVec2(g.x + ImGui::GetStyle().ItemSpacing.x + t.x, std::max(g.y, t.y));
}

}  // namespace

// Returns the elapsed time as float seconds, built from whole seconds plus the nanosecond
// remainder; e.g. 2.5 s gives 2 + 500000000 / 1e9 = 2.5.
float toast_age(std::chrono::steady_clock::time_point posted, std::chrono::steady_clock::time_point now) {
  if (now <= posted) return 0.0f;
  const auto elapsed = now - posted;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// Opacity is a fade-in ramp times a fade-out ramp: at age 0.075 it is 0.5 × 1 = 0.5, at 2.65 it is
// 1 × (2.8 − 2.65) / 0.3 = 0.5. The offset starts at 8 − 46 = −38 and reaches its rest of −46 by
// 0.18 s, so the toast slides up 8 points. At exactly 2.8 a motion is still returned, with opacity
// 0.
std::optional<ToastMotion> toast_motion(float age) {
  if (age > kToastLifetime) return std::nullopt;
  const float opacity =
      std::min(age / kToastFadeIn, 1.0f) * std::clamp((kToastLifetime - age) / kToastFadeOut, 0.0f, 1.0f);
  const float offset = (1.0f - std::min(age / kToastSlideTime, 1.0f)) * kToastSlide - kToastRestAboveBottom;
  return ToastMotion{opacity, offset};
}

// Reserves one layout item of glyph width plus spacing plus text width, then draws both pieces
// directly at the saved cursor, each centred vertically in the taller height. Colours are faded by
// the current style Alpha, so the content fades with whatever alpha the caller pushed.
void toast_content(Ui& ui, std::string_view text, const Palette& palette) {
  const std::string glyph = utf8_of(kToastGlyph);
  ImFont* glyph_font = ui.fonts().get(FontFamily::Proportional, kGlyphSize);
  ImFont* text_font = ui.fonts().get(FontFamily::Proportional, kTextSize);
  const ImVec2 glyph_size = text_size(glyph_font, kGlyphSize, glyph);
  const ImVec2 words_size = text_size(text_font, kTextSize, text);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float height = std::max(glyph_size.y, words_size.y);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Read before ItemSize, which moves the cursor past the row.
  const ImVec2 pos = window->DC.CursorPos;
  ImGui::ItemSize(ImVec2(glyph_size.x + spacing + words_size.x, height));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float alpha = ImGui::GetStyle().Alpha;
  auto faded = [alpha](Color c) { return to_draw_color(fade(c, alpha)); };
  draw->AddText(glyph_font, kGlyphSize, ImVec2(pos.x, pos.y + (height - glyph_size.y) * 0.5f), faded(palette.accent),
                glyph.data(), glyph.data() + glyph.size());
  draw->AddText(text_font, kTextSize, ImVec2(pos.x + glyph_size.x + spacing, pos.y + (height - words_size.y) * 0.5f),
                faded(kToastTextColor), text.data(), text.data() + text.size());
}

void show_toast(Ui& ui, std::optional<PostedToast>& toast, std::chrono::steady_clock::time_point now,
                const Palette& palette) {
  // Without a stored toast the frame draws nothing and asks for no repaint.
  if (!toast) return;
  const auto motion = toast_motion(toast_age(toast->posted, now));
  if (!motion) {
    // The expired toast is reset in the caller's storage, so the next frame's early return covers
    // it.
    toast.reset();
    return;
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // A non-finite opacity draws the toast fully opaque instead of passing it on to the style.
  const float opacity = std::isfinite(motion->opacity) ? std::clamp(motion->opacity, 0.0f, 1.0f) : 1.0f;
  // Pivot (0.5, 1) anchors the window's bottom centre at the display's bottom centre, shifted by
  // offset_y; an offset of −46 puts the bottom edge 46 points above the display's edge.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y + motion->offset_y), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  // Content plus a margin on each side; the same margins are pushed as WindowPadding just below.
  ImGui::SetNextWindowSize(content_size(ui, toast->text, utf8_of(kToastGlyph)) + ImVec2(2 * kMarginX, 2 * kMarginY));
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kMarginX, kMarginY));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration |
                                      ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoBackground;
  // End and PopStyleVar(3) run whether or not Begin returns true, matching the three pushes above.
  if (ImGui::Begin("##vestrel_toast", nullptr, kFlags)) {
    // Topmost: above the modal sheet and its backdrop.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect pill(window->Pos, window->Pos + window->Size);
    // The blurred shadow reaches beyond the window rectangle, so clipping is widened to the full
    // screen for the shadow only.
    window->DrawList->PushClipRectFullScreen();
    draw_shadow(window->DrawList, pill, kRadius, kShadowOffset, kShadowBlur, kShadowAlpha * opacity);
    window->DrawList->PopClipRect();
    window->DrawList->AddRectFilled(window->Pos, window->Pos + window->Size,
                                    to_draw_color(fade(toast_fill(palette), opacity)), kRadius);
    toast_content(ui, toast->text, palette);
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  // Keeps frames coming while the toast is shown, so the fade and slide advance without input.
  ui.request_repaint();
}

}  // namespace vestrel::ui
