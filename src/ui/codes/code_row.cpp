/*
 * Draws one account row of the code list with Dear ImGui and returns what the user asked for.
 * code_row derives a stable id from the account's UUID, senses the area and keeps a selected row
 * scrolled into view. It draws only visible rows: background, avatar, elided name lines, star,
 * code in halves, and a countdown ring or, after a copy, a check. A screen-reader node is
 * published for the row. A click yields Copy; the context menu can yield Copy, ToggleFavorite,
 * Edit or Delete, and a later choice replaces an earlier one.
 */
#include "ui/codes/code_row.hpp"

#include <imgui_internal.h>

#include <array>
#include <cfloat>
#include <cmath>

#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"
#include "ui/codes/account_text.hpp"
#include "ui/codes/code_timing.hpp"
#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {
namespace {

constexpr float kHoverSeconds = 0.12f;
constexpr float kAvatarSize = 34.0f;
// With a 34-point avatar centred 28 points in, the avatar spans 11 to 45 from the row's left,
// leaving 12 points before the text at 57.
constexpr float kAvatarCentreX = 28.0f;
constexpr float kAvatarRadius = 9.0f;
constexpr float kTextLeft = 57.0f;
constexpr float kNameSize = 14.5f;
constexpr float kLabelSize = 12.5f;
constexpr float kStarSize = 12.0f;
constexpr float kCodeSize = 21.0f;
constexpr float kAvatarTextSize = 15.0f;
constexpr float kRingRadius = 8.5f;
constexpr float kRingWidth = 2.0f;
constexpr float kCheckRadius = 10.0f;
constexpr float kCheckGlyphSize = 13.0f;
constexpr char32_t kStarGlyph = 0xE46A;
constexpr char32_t kCheckGlyph = 0xE182;
constexpr char32_t kCopyGlyph = 0xE1CA;
constexpr char32_t kEditGlyph = 0xE3B4;
constexpr char32_t kDeleteGlyph = 0xE4A6;
constexpr float kMenuMinWidth = 190.0f;
constexpr ImVec2 kMenuPadding{8.0f, 8.0f};

// The explicit end pointer lets a string_view that is not NUL-terminated be drawn.
void draw_text(ImDrawList* draw, ImFont* font, float size, ImVec2 pos, Color color, std::string_view text) {
  if (text.empty()) return;
  draw->AddText(font, size, pos, to_draw_color(color), text.data(), text.data() + text.size());
}

// A full border circle is drawn first and the arc over it from the top. With screen y pointing
// down, rising angles run clockwise, and kRingSegments + 1 points cover both ends of the sweep.
void countdown_ring(ImDrawList* draw, ImVec2 centre, double remaining, std::uint32_t period, Color arc,
                    const Palette& palette) {
  draw->AddCircle(centre, kRingRadius, to_draw_color(palette.border), 0, kRingWidth);
  const float sweep = ring_sweep(remaining, period);
  std::array<ImVec2, kRingSegments + 1> points;
  for (int i = 0; i <= kRingSegments; ++i) {
    const float a = -IM_PI / 2.0f + sweep * static_cast<float>(i) / static_cast<float>(kRingSegments);
    points[static_cast<std::size_t>(i)] =
        ImVec2(centre.x + kRingRadius * std::cos(a), centre.y + kRingRadius * std::sin(a));
  }
  draw->AddPolyline(points.data(), static_cast<int>(points.size()), to_draw_color(arc), ImDrawFlags_None, kRingWidth);
}

// MenuItem needs a NUL-terminated label, hence the copy. The entry is published with its own rect
// and id.
bool menu_entry(Ui& ui, std::string_view text) {
  const std::string z(text);
  const bool chosen = ImGui::MenuItem(z.c_str());
  ui.publish(make_node(AccessRole::Button, text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                       ImGui::GetItemID()));
  return chosen;
}

}  // namespace

// True only while the active widget is the text field ImGui is editing.
bool text_input_has_focus() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

// Keeps whole code points while the kept width plus the next advance plus the ellipsis fits. With
// a limit of 100 and an 8-wide ellipsis, text stops before passing 92. Advances are scaled from
// the font's base size; an undecodable sequence is measured as U+FFFD but its own bytes are kept.
std::string elide_to_width(ImFont* font, float size, std::string_view text, float max_width) {
  if (text_size(font, size, text).x <= max_width) return std::string(text);
  const float scale = size / font->FontSize;
  const float ellipsis = font->GetCharAdvance(static_cast<ImWchar>(0x2026)) * scale;
  std::string out;
  float width = 0.0f;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos).value_or(U'\uFFFD');
    const float advance = font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    if (width + advance + ellipsis > max_width) break;
    width += advance;
    out.append(text.substr(start, pos - start));
  }
  out += "…";
  return out;
}

std::optional<CodeRowAction> code_row(Ui& ui, const Palette& palette, const Account& account, double now,
                                      CodeRowState state) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Hashing the UUID under the current ID stack keeps a row's id, hover and menu stable when
  // sorting or search moves the row.
  const ImGuiID id = ImHashData(account.id.bytes.data(), account.id.bytes.size(), window->IDStack.back());
  const ImVec2 size(ImGui::GetContentRegionAvail().x, kCodeRowHeight);
  const Response r = sense_area(id, size, true);
  const ImRect& rect = r.rect;
  // The keyboard selection stays in view, unless the pointer is on it or a field is being edited.
  if (state.selected && !r.hovered && !text_input_has_focus()) ImGui::ScrollToRect(window, rect);
  // Off-screen rows stop after sensing: nothing is drawn, no node is published and no menu opens.
  if (!ImGui::IsRectVisible(rect.Min, rect.Max)) return std::nullopt;

  ImDrawList* draw = window->DrawList;
  // A value from 0 to 1 that eases in and out over kHoverSeconds and fades the hover fill.
  const float hover = ui.animate_bool(id, r.hovered, kHoverSeconds);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Inset by one point at top and bottom so the fills of adjacent rows never touch.
  const ImRect background(rect.Min + ImVec2(0.0f, 1.0f), rect.Max - ImVec2(0.0f, 1.0f));
  if (state.selected) {
    fill_rect(background, palette.accent_soft, 8.0f);
  } else if (hover > 0.0f) {
    fill_rect(background, fade(palette.surface_hover, hover), 8.0f);
  }

  // Computed once per frame and shared by the spoken label, the drawn code and any copy.
  const std::string code = account.current_code(code_second(now));
  ui.publish(make_node(AccessRole::Button, code_row_accessible_label(account, code), rect, id));
  const double remaining = remaining_seconds(now, account.period);
  const bool warning = remaining <= kCodeWarningSeconds;
  const float cy = rect.GetCenter().y;

  // Avatar.
  const ImRect avatar(ImVec2(rect.Min.x + kAvatarCentreX - kAvatarSize / 2.0f, cy - kAvatarSize / 2.0f),
                      ImVec2(rect.Min.x + kAvatarCentreX + kAvatarSize / 2.0f, cy + kAvatarSize / 2.0f));
  fill_rect(avatar, palette.surface, kAvatarRadius);
  stroke_rect_inside(avatar, palette.border, kAvatarRadius);
  const std::string letter = avatar_text(account.issuer, account.label);
  centered_text(ui.fonts().get(FontFamily::Semibold, kAvatarTextSize), kAvatarTextSize, avatar.GetCenter(),
                palette.text_muted, letter);

  // Name lines.
  const float text_left = rect.Min.x + kTextLeft;
  // Keeps 150 points on the right for the code and ring, plus an 8-point gap, and never less than
  // 40. A 400-wide row gives 400 - 150 - 57 - 8 = 185.
  const float max_width = std::max(rect.Max.x - 150.0f - text_left - 8.0f, 40.0f);
  // With only one of issuer and label set, that one is drawn as a single line centred on the row.
  const bool two_lines = !account.issuer.empty() && !account.label.empty();
  ImFont* name_font = ui.fonts().get(FontFamily::Semibold, kNameSize);
  const std::string first =
      elide_to_width(name_font, kNameSize, account.issuer.empty() ? account.label : account.issuer, max_width);
  const ImVec2 first_size = text_size(name_font, kNameSize, first);
  const float first_top = two_lines ? cy - 17.0f : cy - first_size.y / 2.0f;
  draw_text(draw, name_font, kNameSize, ImVec2(text_left, first_top), palette.text, first);
  if (two_lines) {
    ImFont* label_font = ui.fonts().get(FontFamily::Proportional, kLabelSize);
    draw_text(draw, label_font, kLabelSize, ImVec2(text_left, cy + 2.0f), palette.text_faint,
              elide_to_width(label_font, kLabelSize, account.label, max_width));
  }
  if (account.favorite) {
    ImFont* star_font = ui.fonts().get(FontFamily::IconsFill, kStarSize);
    const std::string star = utf8_of(kStarGlyph);
    const ImVec2 star_size = text_size(star_font, kStarSize, star);
    // The star follows the elided first line's measured width by 6 points, centred on first_top +
    // 9.5.
    draw_text(draw, star_font, kStarSize,
              ImVec2(text_left + first_size.x + 6.0f, std::floor(first_top + 9.5f - star_size.y / 2.0f)),
              palette.warning, star);
  }

  // The code, its right edge 40 points from the row's.
  ImFont* mono = ui.fonts().get(FontFamily::Monospace, kCodeSize);
  const std::string shown = code_in_halves(code);
  const ImVec2 code_size = text_size(mono, kCodeSize, shown);
  draw_text(draw, mono, kCodeSize, ImVec2(rect.Max.x - 40.0f - code_size.x, std::floor(cy - code_size.y / 2.0f)),
            warning ? palette.warning : palette.text, shown);

  // The ring, or the check after a copy.
  const ImVec2 centre(rect.Max.x - 22.0f, cy);
  // The check's centre sits 22 points from the right edge. The 8.5-radius ring spans 13.5 to 30.5
  // there, leaving 9.5 points after the code's edge at 40.
  if (state.copied) {
    draw->AddCircleFilled(centre, kCheckRadius, to_draw_color(fade(palette.success, 0.18f)));
    centered_text(ui.fonts().get(FontFamily::Proportional, kCheckGlyphSize), kCheckGlyphSize, centre, palette.success,
                  utf8_of(kCheckGlyph));
  } else {
    countdown_ring(draw, centre, remaining, account.period, warning ? palette.warning : palette.text_faint, palette);
  }

  if (r.hovered) {
    const std::string tip = code_row_tooltip(remaining);
    ImGui::SetItemTooltip("%s", tip.c_str());
  }

  std::optional<CodeRowAction> result;
  // A click gives Copy; a menu entry chosen in the same frame replaces it.
  if (r.clicked) result = CodeRowAction{CodeRowAction::Copy{code, account.id}};
  // Scopes the popup to this row, so every row's "##code_row_menu" is a separate popup.
  ImGui::PushOverrideID(id);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMenuMinWidth, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  // The menu keeps the toolkit's own margins: the list around the rows has none at the top and
  // bottom, which would clip the first entry's glyph and the last entry's descenders.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kMenuPadding);
  const bool menu_open = ImGui::BeginPopupContextItem("##code_row_menu");
  // Popped right after the popup begins, since the padding is read when its window starts.
  ImGui::PopStyleVar();
  if (menu_open) {
    code_row_context_menu(ui, result, account, code, palette);
    ImGui::EndPopup();
  }
  // Matches PushOverrideID whether or not the menu opened.
  ImGui::PopID();
  return result;
}

void code_row_context_menu(Ui& ui, std::optional<CodeRowAction>& slot, const Account& account, std::string_view code,
                           const Palette& palette) {
  if (menu_entry(ui, utf8_of(kCopyGlyph) + "  Copiar código")) {
    // Copies the code into the action, since `code` is only a view.
    slot = CodeRowAction{CodeRowAction::Copy{std::string(code), account.id}};
  }
  if (menu_entry(ui, utf8_of(kStarGlyph) + (account.favorite ? "  Remover dos favoritos" : "  Favoritar"))) {
    // Carries the state to set, the opposite of the current one.
    slot = CodeRowAction{CodeRowAction::ToggleFavorite{account.id, !account.favorite}};
  }
  if (menu_entry(ui, utf8_of(kEditGlyph) + "  Editar…")) slot = CodeRowAction{CodeRowAction::Edit{account.id}};
  ImGui::Separator();
  // Only the delete entry is drawn in the danger colour.
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(palette.danger));
  if (menu_entry(ui, utf8_of(kDeleteGlyph) + "  Apagar…")) slot = CodeRowAction{CodeRowAction::Delete{account.id}};
  ImGui::PopStyleColor();
}

}  // namespace vestrel::ui
