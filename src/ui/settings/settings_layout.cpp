/*
 * Lays out the settings page from immediate-mode pieces, with spacing coming only from explicit
 * gaps. settings_section writes a heading, then splits the draw list so the card's contents are
 * recorded first in channel 1. The card is painted into channel 0 once the cursor shows how tall
 * it is, and merging puts it behind the contents. settings_row measures its wrapped text before
 * drawing, so the text and the control can be centred against the taller of the two. RightInset
 * moves the window's right edges for the life of a scope, so available widths and wrapping inside
 * a card end at its inner edge.
 */
#include "ui/settings/settings_layout.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/theme/color.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr float kHeadingSize = 12.5f;
constexpr float kTitleSize = 14.0f;
constexpr float kSubtitleSize = 12.5f;
constexpr float kCardRadius = 10.0f;
constexpr float kCardMarginX = 14.0f;
constexpr float kCardMarginY = 6.0f;
constexpr float kRowGap = 6.0f;

// Measured as TextUnformatted lays it out, with the font pushed.
float wrapped_height(ImFont* font, std::string_view text, float width) {
  ImGui::PushFont(font);
  // The font must be pushed because CalcTextSize measures with the current font. Passing false
  // keeps any "##" in the text counted, as TextUnformatted draws it.
  const float height = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, width).y;
  ImGui::PopFont();
  return height;
}

// Narrows the window's content region on the right for the lifetime of the scope, so that
// available widths and wrapping inside a card end at its inner edge.
class RightInset {
 public:
  // Both right edges are saved and then replaced, and the destructor puts back exactly these
  // values.
  explicit RightInset(float right) : window_(ImGui::GetCurrentWindow()) {
    saved_work_ = window_->WorkRect.Max.x;
    saved_content_ = window_->ContentRegionRect.Max.x;
    window_->WorkRect.Max.x = right;
    window_->ContentRegionRect.Max.x = right;
  }
  // Copying is deleted so that only one destructor restores the saved edges.
  RightInset(const RightInset&) = delete;
  RightInset& operator=(const RightInset&) = delete;
  // Nested insets unwind in reverse order, each restoring the edges that were current when it was
  // made.
  ~RightInset() {
    window_->WorkRect.Max.x = saved_work_;
    window_->ContentRegionRect.Max.x = saved_content_;
  }

 private:
  ImGuiWindow* window_;
  float saved_work_ = 0.0f;
  float saved_content_ = 0.0f;
};

}  // namespace

void settings_gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void settings_inset(float left, float right, float top, float bottom, const std::function<void()>& inside) {
  // This is measured before the Indent. For example, a cursor at x 100 with 400 available and
  // `right` 20 gives an edge at 480.
  const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - right;
  const RightInset inset(right_edge);
  ImGui::Indent(left);
  settings_gap(top);
  inside();
  settings_gap(bottom);
  ImGui::Unindent(left);
}

void settings_wrapped_text(Ui& ui, FontFamily family, float size, Color color, std::string_view text, float width) {
  ImGui::PushFont(ui.fonts().get(family, size));
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(color));
  // The wrap position is in window coordinates, so it is counted from the current cursor, after
  // any indent.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // This is published after the pops, while the last item is still the text. The id is 0 because
  // plain text has no ImGui id.
  ui.publish(make_node(AccessRole::Label, text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), 0));
}

void settings_centered_text(Ui& ui, FontFamily family, float size, Color color, std::string_view text) {
  ImGui::PushFont(ui.fonts().get(family, size));
  const ImVec2 text_extent = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  ImGui::PopFont();
  const float available = ImGui::GetContentRegionAvail().x;
  // The offset is half the free space, floored at zero. For example, 300 available and a 120-point
  // text give an offset of 90.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (available - text_extent.x) / 2.0f));
  // The wrap width is never narrower than the text plus 1. A text wider than the space therefore
  // stays on one line starting at the left, and rounding cannot wrap its last word.
  settings_wrapped_text(ui, family, size, color, text, std::max(available, text_extent.x + 1.0f));
}

void settings_section(Ui& ui, const Palette& palette, std::string_view heading, const std::function<void()>& inside) {
  settings_wrapped_text(ui, FontFamily::Semibold, kHeadingSize, palette.text_faint, heading,
                        ImGui::GetContentRegionAvail().x);
  settings_gap(4.0f);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The card's height is only known after `inside` has run. Recording the contents in channel 1
  // and the card in channel 0 puts the card beneath them when the channels merge.
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  {
    // Together with the Indent, this keeps `inside` 14 points in from both sides of the card.
    const RightInset inset(top_left.x + width - kCardMarginX);
    ImGui::Indent(kCardMarginX);
    settings_gap(kCardMarginY);
    inside();
    settings_gap(kCardMarginY);
    ImGui::Unindent(kCardMarginX);
  }
  // The card's bottom is the cursor after the bottom margin, so it includes that margin.
  const ImRect card(top_left, ImVec2(top_left.x + width, ImGui::GetCursorScreenPos().y));
  draw->ChannelsSetCurrent(0);
  fill_rect(card, palette.surface, kCardRadius);
  stroke_rect_inside(card, palette.border, kCardRadius);
  draw->ChannelsMerge();
}

void settings_rows(const Palette& palette, std::initializer_list<std::function<void()>> rows) {
  bool first = true;
  for (const auto& row : rows) {
    if (!first) {
      // The line sits on the half-pixel so a 1-point stroke covers a single pixel row. Because it
      // is drawn before the gap, 6 points of space lie on each side of it.
      const float y = ImGui::GetCursorScreenPos().y;
      const float left = ImGui::GetCursorScreenPos().x;
      const float right = left + ImGui::GetContentRegionAvail().x;
      ImGui::GetWindowDrawList()->AddLine(ImVec2(left, y + 0.5f), ImVec2(right, y + 0.5f),
                                          to_draw_color(palette.border), 1.0f);
    }
    first = false;
    settings_gap(kRowGap);
    row();
    settings_gap(kRowGap);
  }
}

void settings_row(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle,
                  const SettingsControl& control) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float available = ImGui::GetContentRegionAvail().x;
  // For example, 500 available leaves a text column of 310. The floor of 1 keeps the wrap width
  // positive in very narrow windows.
  const float column = std::max(1.0f, available - kSettingsControlColumn);
  float text_height = wrapped_height(ui.fonts().get(FontFamily::Proportional, kTitleSize), title, column);
  if (!subtitle.empty()) {
    text_height +=
        wrapped_height(ui.fonts().get(FontFamily::Proportional, kSubtitleSize), subtitle, column);
  }
  // Without a control, the row is as tall as its text.
  const float height = std::max(text_height, control.draw ? control.size.y : 0.0f);

  // For example, a row 30 tall holding text 20 tall starts the text 5 points down.
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + (height - text_height) / 2.0f));
  settings_wrapped_text(ui, FontFamily::Proportional, kTitleSize, palette.text, title, column);
  if (!subtitle.empty()) {
    settings_wrapped_text(ui, FontFamily::Proportional, kSubtitleSize, palette.text_faint, subtitle, column);
  }
  if (control.draw) {
    // The control's right edge meets the row's right edge, centred vertically in the same way as
    // the text.
    ImGui::SetCursorScreenPos(
        ImVec2(pos.x + available - control.size.x, pos.y + (height - control.size.y) / 2.0f));
    control.draw();
  }
  // The cursor goes back to the row's top, and the Dummy reserves the full row, so the next item
  // starts below whichever of text or control is taller.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(available, height));
}

void settings_spinner(Ui& ui, float size, Color color) {
  // A fixed id: an automatic one would shift the switches drawn after it when it comes and goes.
  const Response area = sense_area(ImGui::GetID("##settings_spinner"), ImVec2(size, size), false);
  // This leaves room for half the 2-point stroke plus half a point. A size of 20 gives a radius of
  // 8.5.
  const float radius = size / 2.0f - 1.5f;
  // The arc turns at 6 radians a second and spans 4.2 radians, drawn with 24 segments.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(area.rect.GetCenter(), radius, start, start + 4.2f, 24);
  draw->PathStroke(to_draw_color(color), 0, 2.0f);
  // Without this request, the spinner would freeze until the next input event.
  ui.request_repaint();
}

}  // namespace vestrel::ui
