/*
 * Implements the six-digit code row: an ImGui single-line editor drawn in transparent colours
 * takes the input, and six painted boxes show the digits, a highlighted box and a blinking caret.
 * The caller's string stays the source of truth. It is trimmed to digits before drawing, copied
 * into a small stack buffer for the editor, and reassigned from that buffer after an edit.
 * filter_edit strips non-digits inside the editor on each edit, and keep_code_digits does the same
 * to the bound string. The draw list is split into two channels so the boxes, though drawn after
 * the editor, sit beneath it.
 */
#include "ui/onboarding/code_entry_row.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr float kRowWidth = 340.0f;
constexpr float kRowHeight = 52.0f;
constexpr float kBoxWidth = 50.0f;
constexpr float kBoxStep = 58.0f;
constexpr float kDigitSize = 24.0f;
// Bytes the editor buffer holds, more than the six digits finally kept.
constexpr int kEditorLimit = 12;

bool is_code_digit(char c) { return c >= '0' && c <= '9'; }

// Runs on every edit inside the editor, so its own text and the bound one stay the same.
int filter_edit(ImGuiInputTextCallbackData* data) {
  // Filters the buffer in place: a kept digit advances i, while a deleted run leaves i where it is
  // because the following bytes shift down. E.g. "1a2" keeps 1, deletes a and keeps 2, giving
  // "12"; a seventh digit is deleted like any other byte.
  int kept = 0;
  for (int i = 0; i < data->BufTextLen;) {
    if (is_code_digit(data->Buf[i]) && kept < 6) {
      ++kept;
      ++i;
    } else {
      int run = 1;
      // A multi-byte character goes as a whole.
      while (i + run < data->BufTextLen && (static_cast<unsigned char>(data->Buf[i + run]) & 0xC0) == 0x80) ++run;
      data->DeleteChars(i, run);
    }
  }
  return 0;
}

}  // namespace

// Builds a fresh string; e.g. "12-34 567" becomes "123456", because the 7 falls beyond the sixth
// digit.
void keep_code_digits(std::string& code) {
  std::string digits;
  for (const char c : code) {
    if (is_code_digit(c) && digits.size() < 6) digits += c;
  }
  code = std::move(digits);
}

CodeRowResult code_entry_row(Ui& ui, const Palette& palette, std::string& code, bool focus_request,
                             bool window_focused) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect row(pos, pos + ImVec2(kRowWidth, kRowHeight));
  const ImGuiID id = window->GetID("##code_entry");

  keep_code_digits(code);
  // When the caller has emptied code while this editor is active, ImGui keeps editing its own
  // stored text, so that text is cleared too to keep both empty.
  if (g.InputTextState.ID == id && g.ActiveId == id && code.empty() && g.InputTextState.CurLenW != 0) {
    g.InputTextState.ClearText();
  }

  // The boxes first, the invisible editor on top of them.
  ImDrawList* draw = window->DrawList;
  const ImVec2 editor_pos = pos + ImVec2(0.0f, (kRowHeight - ImGui::GetFrameHeight()) / 2.0f);
  char buffer[kEditorLimit + 1] = {};
  // At most 12 bytes are copied into a zero-filled 13-byte buffer, so it always stays
  // NUL-terminated.
  code.copy(buffer, std::min<std::size_t>(code.size(), kEditorLimit));
  const std::string before = code;

  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  window->DC.CursorPos = editor_pos;
  if (focus_request) focus_next_field();
  // Colour 0 is fully transparent: the editor's text, selection and frame are invisible, and only
  // the boxes show.
  ImGui::PushStyleColor(ImGuiCol_Text, 0u);
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // Zero horizontal padding lines the editor up with the row's left edge.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, ImGui::GetStyle().FramePadding.y));
  const bool edited = ImGui::InputTextEx("##code_entry", nullptr, buffer, kEditorLimit + 1, ImVec2(kRowWidth, 0.0f),
                                         ImGuiInputTextFlags_CallbackEdit, &filter_edit, nullptr);
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  draw->ChannelsSetCurrent(0);
  if (edited) {
    code.assign(buffer);
    keep_code_digits(code);
  }
  // Zeroes the stack copy of the digits once code has been updated from it.
  std::fill(std::begin(buffer), std::end(buffer), '\0');

  const bool editor_active = g.ActiveId == id;
  const bool focused = window_focused && editor_active;
  const std::size_t n = code.size();
  ImFont* digit_font = ui.fonts().get(FontFamily::Monospace, kDigitSize);
  // The caret is on for the first half of each half-second period: at GetTime 0.1 the value is 0.2
  // (on), at 0.3 it is 0.6 (off).
  const bool caret_on = std::fmod(2.0 * ImGui::GetTime(), 1.0) < 0.5;
  for (std::size_t j = 0; j < 6; ++j) {
    const ImRect box(pos + ImVec2(kBoxStep * static_cast<float>(j), 0.0f),
                     pos + ImVec2(kBoxStep * static_cast<float>(j) + kBoxWidth, kRowHeight));
    fill_rect(box, palette.surface, 8.0f);
    // The marked box is the next empty one; once all six are filled, the mark stays on the last
    // box.
    const bool marked = focused && (j == n || (n == 6 && j == 5));
    if (marked) {
      stroke_rect_inside(box, palette.warning, 8.0f, 1.5f);
    } else {
      stroke_rect_inside(box, palette.border, 8.0f);
    }
    if (j < n) {
      centered_text(digit_font, kDigitSize, box.GetCenter(), palette.text, std::string_view(&code[j], 1));
    } else if (marked && j == n && caret_on) {
      const ImVec2 c = box.GetCenter();
      draw->AddLine(ImVec2(c.x, c.y - 10.0f), ImVec2(c.x, c.y + 10.0f), to_draw_color(palette.warning), 1.5f);
    }
  }
  draw->ChannelsMerge();
  // Repaints continuously while focused so the caret keeps blinking.
  if (focused) ui.request_repaint();

  // Restores the row's origin so the layout item covers the whole 340 × 52 row, not just the
  // editor line.
  window->DC.CursorPos = pos;
  ImGui::ItemSize(row.GetSize());
  ui.publish(make_node(AccessRole::TextInput, kCodeInputName, row, id, true, std::nullopt, code));

  CodeRowResult result;
  // The editor's deactivation this frame also counts as focus, so the frame in which it lets go
  // still reports it.
  result.has_focus = editor_active || deactivated;
  result.changed = code != before;
  return result;
}

}  // namespace vestrel::ui
