/*
 * Builds the onboarding screens' shared pieces on ImGui: a fixed-width child window centred
 * horizontally below a top gap, labels centred inside it, the badge, the header, the notice line,
 * the spinners and the busy screen. A screen calls screen_column with a content callback and
 * places these pieces inside it in order, each one advancing the ImGui cursor. Labels are also
 * published to the Ui's accessibility nodes. Centring uses the current content region, which
 * inside the column is the column's width.
 */
#include "ui/onboarding/layout.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/theme/buttons.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

// Encodes code points below 0x10000 as one to three UTF-8 bytes, which covers the glyph constants
// used here; e.g. U+00E9 becomes 0xC3 0xA9.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// Places the next item of `width` in the middle of the column.
void center_next(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) / 2.0f));
}

void centered_label(ImFont* font, float size, Color color, std::string_view text) {
  ImGui::PushFont(font);
  // Scales the pushed font so it renders at `size` even when the atlas font has another FontSize;
  // the scale is reset to 1 afterwards.
  ImGui::SetWindowFontScale(size / font->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(color));
  // The width is capped at the column width, and the wrap position then breaks longer text onto
  // further lines within that width.
  const float width = std::min(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x, kScreenColumnWidth);
  center_next(width);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width + 0.5f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

}  // namespace

void column_label(Ui& ui, FontFamily family, float size, Color color, std::string_view text) {
  centered_label(ui.fonts().get(family, size), size, color, text);
  // Publishes the rect and ID of the last item, which TextUnformatted has just submitted.
  ui.publish(make_node(AccessRole::Label, text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                       ImGui::GetItemID()));
}

void column_space(float points) { space(points); }

bool column_takes_focus() {
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  // Appearing and the two hidden-frame counters are set during a window's first frames, while
  // ImGui lays it out unseen.
  return !window->Appearing && window->HiddenFramesCanSkipItems == 0 && window->HiddenFramesCannotSkipItems == 0;
}

float screen_top_space(float available_height, float content_height) {
  // Centres the content vertically with a 24-point floor: 600 available and 400 content gives 100,
  // while 320 available and 300 content gives 24 rather than 10.
  return std::max((available_height - content_height) / 2.0f, 24.0f);
}

void screen_column(Ui& ui, float top_space, const std::function<void()>& content) {
  (void)ui;
  // Rounds to 1/32 point; e.g. 100.01 becomes round(3200.32) / 32 = 100.0.
  space(std::round(top_space * 32.0f) / 32.0f);
  // The middle of the window's content region, in window-local coordinates as SetCursorPosX
  // expects.
  const float middle = ImGui::GetWindowContentRegionMin().x +
                       (ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x) / 2.0f;
  ImGui::SetCursorPosX(middle - kScreenColumnWidth / 2.0f);
  // AutoResizeY lets the child grow to its content, so the zero height is not a fixed size.
  ImGui::BeginChild("##screen_column", ImVec2(kScreenColumnWidth, 0.0f),
                    ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  content();
  ImGui::EndChild();
  space(kScreenColumnBottomSpace);
}

void icon_badge(Ui& ui, const Palette& palette) {
  center_next(48.0f);
  // sense_area reserves the 48-point square in the layout, and the badge is painted into its rect.
  const Response area = sense_area(ui.auto_id("icon_badge"), ImVec2(48.0f, 48.0f), false);
  fill_rect(area.rect, palette.surface, 12.0f);
  stroke_rect_inside(area.rect, palette.border, 12.0f);
  centered_text(ui.fonts().get(FontFamily::Proportional, 24.0f), 24.0f, area.rect.GetCenter(), palette.warning,
                utf8(kBadgeGlyph));
}

void screen_header(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle) {
  icon_badge(ui, palette);
  space(14.0f);
  column_label(ui, FontFamily::Semibold, 22.0f, palette.text, title);
  space(2.0f);
  column_label(ui, FontFamily::Proportional, 13.5f, palette.text_muted, subtitle);
  space(20.0f);
}

void notice_line(Ui& ui, const SharedUiState& shared, Color color) {
  if (!shared.notice) return;
  space(6.0f);
  // The offline notice gets its own glyph; either glyph is followed by two spaces and then the
  // text.
  const std::string text = utf8(shared.notice_offline ? kNoticeOfflineGlyph : kNoticeGlyph) + "  " + *shared.notice;
  column_label(ui, FontFamily::Proportional, 13.0f, color, text);
}

void spinner(Ui& ui, float size, Color color) {
  center_next(size);
  const Response area = sense_area(ui.auto_id("spinner"), ImVec2(size, size), false);
  const float radius = size / 2.0f - 1.5f;
  // The arc turns at 6 radians a second; its 4.2-radian span leaves a gap of about 2.08 radians.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(area.rect.GetCenter(), radius, start, start + 4.2f, 24);
  draw->PathStroke(to_draw_color(color), 0, 2.0f);
  // Keeps frames coming so the arc turns without input.
  ui.request_repaint();
}

bool primary_button_or_busy(Ui& ui, const Palette& palette, bool busy, std::string_view label, bool enabled) {
  // While busy, a faded-accent box of the column's width takes the button's place, shows a turning
  // arc in the on-accent colour, and reports no click.
  if (busy) {
    const Response area = sense_area(ui.auto_id("busy_box"), ImVec2(kScreenColumnWidth, 38.0f), false);
    fill_rect(area.rect, fade(palette.accent, 0.55f), 8.0f);
    const ImVec2 backup = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(area.rect.GetCenter().x - 8.0f, area.rect.GetCenter().y - 8.0f));
    const ImVec2 size(16.0f, 16.0f);
    const float radius = 6.5f;
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(area.rect.GetCenter(), radius, start, start + 4.2f, 24);
    draw->PathStroke(to_draw_color(palette.on_accent), 0, 2.0f);
    (void)size;
    // Puts the cursor back where it was after the box, so the arc's cursor move leaves the layout
    // untouched.
    ImGui::SetCursorScreenPos(backup);
    ui.request_repaint();
    return false;
  }
  return primary_button(ui, palette, label, enabled, kScreenColumnWidth).clicked;
}

// Shows only the badge and a spinner; nothing on this screen takes input.
void show_busy_screen(float top_space, const Palette& palette, Ui& ui) {
  screen_column(ui, top_space, [&] {
    icon_badge(ui, palette);
    space(16.0f);
    spinner(ui, 18.0f, palette.text_faint);
  });
}

}  // namespace vestrel::ui
