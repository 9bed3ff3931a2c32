#include "ui/theme/buttons.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {
namespace {

constexpr float kCornerRadius = 8.0f;
constexpr float kButtonTextSize = 14.0f;
constexpr float kHoverWhiteMix = 0.08f;
constexpr float kPressedFade = 0.88f;
constexpr float kPrimaryDisabledFade = 0.45f;
constexpr float kDangerDisabledFade = 0.40f;

ImGuiID id_for(std::string_view text) {
  return ImGui::GetCurrentWindow()->GetID(text.data(), text.data() + text.size());
}

void publish(Ui& ui, AccessRole role, std::string_view name, bool enabled, const Response& r) {
  ui.publish(make_node(role, name, r.rect, r.id, enabled));
}

}  // namespace

Response primary_button(Ui& ui, const Palette& palette, std::string_view text, bool enabled, float width) {
  Response r = sense_area(id_for(text), ImVec2(width, kButtonHeight), enabled);
  const float h = ui.animate_bool(r.id, r.hovered && enabled, kHoverFadeSeconds);
  Color fill;
  if (!enabled) {
    fill = fade(palette.accent, kPrimaryDisabledFade);
  } else if (r.held) {
    fill = fade(palette.accent, kPressedFade);
  } else {
    fill = mix_colors(palette.accent, kWhite, kHoverWhiteMix * h);
  }
  fill_rect(r.rect, fill, kCornerRadius);
  centered_text(ui.fonts().get(FontFamily::Semibold, kButtonTextSize), kButtonTextSize, r.rect.GetCenter(),
                palette.on_accent, text);
  publish(ui, AccessRole::Button, text, enabled, r);
  if (r.hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

Response secondary_button(Ui& ui, const Palette& palette, std::string_view text, float width) {
  Response r = sense_area(id_for(text), ImVec2(width, kButtonHeight), true);
  const float h = ui.animate_bool(r.id, r.hovered, kHoverFadeSeconds);
  fill_rect(r.rect, mix_colors(palette.surface, palette.surface_hover, h), kCornerRadius);
  stroke_rect_inside(r.rect, palette.border, kCornerRadius);
  centered_text(ui.fonts().get(FontFamily::Proportional, kButtonTextSize), kButtonTextSize, r.rect.GetCenter(),
                palette.text, text);
  publish(ui, AccessRole::Button, text, true, r);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

Response danger_button(Ui& ui, const Palette& palette, std::string_view text, bool enabled, float width) {
  Response r = sense_area(id_for(text), ImVec2(width, kButtonHeight), enabled);
  const float h = ui.animate_bool(r.id, r.hovered && enabled, kHoverFadeSeconds);
  // Disabled: the faded danger colour as it is. Blending it at the hover amount (which is 0)
  // would store it premultiplied a second time and darken it further.
  const Color fill = enabled ? mix_colors(palette.danger, kWhite, kHoverWhiteMix * h)
                             : fade(palette.danger, kDangerDisabledFade);
  fill_rect(r.rect, fill, kCornerRadius);
  centered_text(ui.fonts().get(FontFamily::Semibold, kButtonTextSize), kButtonTextSize, r.rect.GetCenter(), kWhite,
                text);
  publish(ui, AccessRole::Button, text, enabled, r);
  return r;
}

Response link_button(Ui& ui, Color text_color, Color underline_color, std::string_view text) {
  constexpr float kSize = 13.0f;
  ImFont* font = ui.fonts().get(FontFamily::Proportional, kSize);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  // The toolkit's default wrapping: at the right edge of the available region.
  const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 size = font->CalcTextSizeA(kSize, FLT_MAX, wrap, text.data(), text.data() + text.size());
  const ImGuiID id = id_for(text);
  Response r = sense_area(id, size, true);
  ImGui::GetWindowDrawList()->AddText(font, kSize, pos, to_draw_color(text_color), text.data(),
                                      text.data() + text.size(), wrap);
  publish(ui, AccessRole::Link, text, true, r);
  if (r.hovered) {
    const float y = r.rect.Max.y - 1.0f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(r.rect.Min.x, y), ImVec2(r.rect.Max.x, y),
                                        to_draw_color(underline_color), 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return r;
}

Response icon_button(Ui& ui, const Palette& palette, std::string_view glyph, std::string_view tooltip) {
  constexpr float kGlyphSize = 17.0f;
  Response r = sense_area(id_for(tooltip), ImVec2(kIconButtonSize, kIconButtonSize), true);
  const float h = ui.animate_bool(r.id, r.hovered, kHoverFadeSeconds);
  if (h > 0.0f) fill_rect(r.rect, fade(palette.surface_hover, h), kCornerRadius);
  centered_text(ui.fonts().get(FontFamily::Proportional, kGlyphSize), kGlyphSize, r.rect.GetCenter(),
                mix_colors(palette.text_muted, palette.text, h), glyph);
  publish(ui, AccessRole::Button, tooltip, true, r);
  if (r.hovered) {
    ImGui::SetItemTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return r;
}

bool escape_pressed() {
  return ImGui::IsKeyPressed(ImGuiKey_Escape, ImGuiKeyOwner_None, ImGuiInputFlags_None) &&
         ImGui::GetIO().KeyMods == ImGuiMod_None;
}

namespace {

// A plain Escape press this frame for a modal. The text field that has the keyboard focus holds
// the key (it ends its editing on it); that hold does not keep the press from the modal, so
// Escape closes a sheet or dialog from any of its fields as from anywhere else in it.
bool modal_escape_pressed() {
  const ImGuiID holder = ImGui::GetKeyOwner(ImGuiKey_Escape);
  const ImGuiID editor = ImGui::GetCurrentContext()->InputTextState.ID;
  // Asked as the field itself when it holds the key, else as nobody: a press held by anything
  // else, or locked by a modal that closed on it earlier in the frame, is not seen.
  const ImGuiID asker = holder != ImGuiKeyOwner_None && holder == editor ? editor : ImGuiKeyOwner_None;
  return ImGui::IsKeyPressed(ImGuiKey_Escape, asker, ImGuiInputFlags_None) && ImGui::GetIO().KeyMods == ImGuiMod_None;
}

}  // namespace

bool close_requested(const ModalResult& modal) {
  if (modal.backdrop.clicked) return true;
  if (modal.area.close_requested) return true;
  if (modal.topmost && !modal.popup_open && modal_escape_pressed()) {
    // Consumed: code later in the frame no longer sees this press.
    ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("##vestrel_modal_escape"), ImGuiInputFlags_LockThisFrame);
    return true;
  }
  return false;
}

}  // namespace vestrel::ui
