/*
 * Resolves the light or dark look from the user's choice and the desktop's report, and rebuilds
 * the toolkit's global style from the matching constant palette. ThemeTracker::update is the
 * per-frame entry point. It asks the desktop only for the System choice and picks the palette. It
 * calls apply_style and the title bar hook only when the resolved flag differs from the stored
 * one, and the stored flag starts unset, so the first call always rebuilds. The returned reference
 * names one of the two constant palettes and stays valid after the call.
 */
#include "ui/theme/theme.hpp"

#include <imgui.h>

#include <cmath>

#include "ui/toolkit/fonts.hpp"

namespace vestrel::ui {
namespace {

// Goes through to_draw_color, the conversion the program's own drawing uses, so standard widgets
// and custom painting get the same colour values.
ImVec4 to_vec4(Color c) { return ImGui::ColorConvertU32ToFloat4(to_draw_color(c)); }

// Every stored byte times f, the fraction dropped: (30, 20, 4, 31) x 2.5 gives (75, 50, 10, 77).
Color scale_bytes(Color c, float f) {
  auto s = [f](std::uint8_t v) {
    // trunc drops the fraction first and fmin caps the product, so 120 x 2.5 = 300 becomes 255
    // instead of overflowing the cast.
    return static_cast<std::uint8_t>(std::fmin(255.0f, std::trunc(static_cast<float>(v) * f)));
  };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

}  // namespace

bool resolve_dark(ThemeChoice choice, SystemTheme reported) {
  switch (choice) {
    case ThemeChoice::Light: return false;
    case ThemeChoice::Dark: return true;
    // Unknown counts as dark, the same as a Dark report.
    case ThemeChoice::System: return reported != SystemTheme::Light;
  }
  // Reached only for a value outside the enumerators; it resolves to dark.
  return true;
}

void apply_style(const Palette& p, Fonts& fonts) {
  // Built fresh from the toolkit's defaults and assigned whole at the end, so nothing from the
  // previous look's style carries over.
  ImGuiStyle style;
  if (p.dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = to_vec4(p.text);
  c[ImGuiCol_TextDisabled] = to_vec4(p.text_faint);
  c[ImGuiCol_WindowBg] = to_vec4(p.bg);
  c[ImGuiCol_ChildBg] = to_vec4(p.bg);
  c[ImGuiCol_PopupBg] = to_vec4(p.bg);
  c[ImGuiCol_MenuBarBg] = to_vec4(p.bg);
  c[ImGuiCol_Border] = to_vec4(p.border);
  c[ImGuiCol_BorderShadow] = to_vec4(kTransparent);
  c[ImGuiCol_FrameBg] = to_vec4(p.surface);
  c[ImGuiCol_FrameBgHovered] = to_vec4(p.surface_hover);
  c[ImGuiCol_FrameBgActive] = to_vec4(p.surface_hover);
  c[ImGuiCol_Button] = to_vec4(p.surface);
  c[ImGuiCol_ButtonHovered] = to_vec4(p.surface_hover);
  c[ImGuiCol_ButtonActive] = to_vec4(p.surface_hover);
  c[ImGuiCol_Header] = to_vec4(p.surface);
  c[ImGuiCol_HeaderHovered] = to_vec4(p.surface_hover);
  c[ImGuiCol_HeaderActive] = to_vec4(p.surface_hover);
  c[ImGuiCol_CheckMark] = to_vec4(p.text);
  c[ImGuiCol_TableRowBgAlt] = to_vec4(p.surface);
  // Selections use the soft accent with every byte, alpha included, times 2.5: the light palette's
  // (20, 12, 0, 26) becomes (50, 30, 0, 65).
  c[ImGuiCol_TextSelectedBg] = to_vec4(scale_bytes(p.accent_soft, 2.5f));
  c[ImGuiCol_NavHighlight] = to_vec4(p.warning);

  style.ItemSpacing = ImVec2(8, 8);
  style.FramePadding = ImVec2(12, 6);
  style.ScrollbarSize = 6;
  style.FrameRounding = 8;
  style.GrabRounding = 8;
  style.ChildRounding = 8;
  style.TabRounding = 8;
  style.WindowRounding = 12;
  style.PopupRounding = 10;
  style.ScrollbarRounding = 8;
  style.FrameBorderSize = 1;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 1;
  ImGui::GetStyle() = style;
  ImGui::GetIO().FontDefault = fonts.body();
}

const Palette& ThemeTracker::update(ThemeChoice choice, const std::function<SystemTheme()>& system_theme,
                                    Fonts& fonts, const TitleBarHook& title_bar) {
  // An empty system_theme, or any choice other than System, gives Unknown, which resolve_dark
  // ignores for Light and Dark.
  const SystemTheme reported =
      choice == ThemeChoice::System && system_theme ? system_theme() : SystemTheme::Unknown;
  const bool dark = resolve_dark(choice, reported);
  const Palette& palette = palette_for(dark);
  // An unset dark_ never compares equal to a bool, which forces the rebuild on the first call.
  if (dark_ != dark) {
    apply_style(palette, fonts);
    if (title_bar) title_bar(dark);
    dark_ = dark;
    ++rebuilds_;
  }
  return palette;
}

}  // namespace vestrel::ui
