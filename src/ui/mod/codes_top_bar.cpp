// The top bar of the codes view: the search field, and the buttons that add a code, open the
// settings and lock. Typing with nothing focused starts a search; Escape clears it.
#include <imgui.h>
#include <imgui_internal.h>
#include <misc/cpp/imgui_stdlib.h>

#include <algorithm>

#include "core/text/utf8.hpp"
#include "ui/codes/code_row.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr float kFrameMarginX = 10.0f;
constexpr float kFrameMarginY = 7.0f;
constexpr float kFrameRadius = 8.0f;
constexpr float kMagnifierSize = 15.0f;
constexpr float kSearchTextSize = 14.0f;
constexpr float kClearGlyphSize = 13.0f;
constexpr float kHintSize = 11.5f;
constexpr float kBarReserve = 134.0f;  // the buttons' part of the row
constexpr char32_t kMagnifierGlyph = 0xE30C;
constexpr char32_t kClearGlyph = 0xE4F6;
constexpr char32_t kAddGlyph = 0xE3D4;
constexpr char32_t kSettingsGlyph = 0xE272;
constexpr char32_t kLockGlyph = 0xE2FA;

// The search field's fixed identity (the text input's own id lies under it).
ImGuiID search_scope() { return ImHashStr("vestrel.code_search"); }
ImGuiID search_field_id() { return ImHashStr("##search", 0, search_scope()); }

bool only_white_space(const std::u32string& text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
  });
}

// The characters typed in this frame, in order.
std::u32string typed_this_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  std::u32string text;
  for (const ImWchar c : io.InputQueueCharacters) text.push_back(static_cast<char32_t>(c));
  return text;
}

void append_chars(std::string& out, const std::u32string& chars) {
  for (const char32_t c : chars) {
    if (c >= 0x20 && c != 0x7F) append_utf8(out, c);
  }
}

bool escape_down_this_frame() { return ImGui::IsKeyPressed(ImGuiKey_Escape, true); }

}  // namespace

void DesktopApp::codes_top_bar(Ui& ui, const Palette& palette, SharedUiState& shared, float row_width) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const float w = row_width;
  // The focus as the frame found it: the field handles Escape itself before the rule below runs.
  const bool search_focused = g.ActiveId == search_field_id();
  const bool some_focus = text_input_has_focus();

  code_search_box(ui, palette, std::max(0.0f, w - kBarReserve), search_focused);

  if (!sheet) {
    if (!some_focus) {
      const std::u32string typed = typed_this_frame();
      if (!typed.empty() && !only_white_space(typed)) {
        append_chars(search, typed);
        selected.reset();
        focus_search = true;
      }
    } else if (escape_down_this_frame()) {
      search.clear();
      selected.reset();
      if (g.ActiveId == search_field_id()) ImGui::ClearActiveID();
    }
  }

  ImGui::SameLine(0.0f, 2.0f);
  if (icon_button(ui, palette, utf8_of(kAddGlyph), "Adicionar código (Ctrl+N)").clicked) open_add_sheet();
  ImGui::SameLine();
  if (icon_button(ui, palette, utf8_of(kSettingsGlyph), "Ajustes (Ctrl+,)").clicked) settings_open = true;
  ImGui::SameLine();
  if (icon_button(ui, palette, utf8_of(kLockGlyph), "Bloquear (Ctrl+L)").clicked) lock_held(shared);
}

void DesktopApp::code_search_box(Ui& ui, const Palette& palette, float content_width, bool focused_at_start) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* text_font = ui.fonts().get(FontFamily::Proportional, kSearchTextSize);
  ImFont* glyph_font = ui.fonts().get(FontFamily::Proportional, kMagnifierSize);
  const ImVec2 start = window->DC.CursorPos;
  const float line = std::max(text_size(text_font, kSearchTextSize, "Ag").y, kIconButtonSize - 2.0f * kFrameMarginY);
  const ImRect frame(start, start + ImVec2(content_width + 2.0f * kFrameMarginX, line + 2.0f * kFrameMarginY));
  fill_rect(frame, palette.surface, kFrameRadius);
  stroke_rect_inside(frame, focused_at_start ? palette.warning : palette.border, kFrameRadius);
  const float cy = frame.GetCenter().y;

  // Magnifier.
  const std::string magnifier = utf8_of(kMagnifierGlyph);
  const ImVec2 magnifier_size = text_size(glyph_font, kMagnifierSize, magnifier);
  const float left = frame.Min.x + kFrameMarginX;
  window->DrawList->AddText(glyph_font, kMagnifierSize, ImVec2(left, std::floor(cy - magnifier_size.y / 2.0f)),
                            to_draw_color(palette.text_faint), magnifier.c_str());

  // The text input.
  const ImGuiID id = search_field_id();
  const float input_left = left + magnifier_size.x + ImGui::GetStyle().ItemSpacing.x;
  const float input_width = std::max(1.0f, content_width - magnifier_size.x - ImGui::GetStyle().ItemSpacing.x - 60.0f);
  const float text_height = text_size(text_font, kSearchTextSize, "Ag").y;
  // The frame in which a focus request takes effect: characters typed in it would replace the
  // whole text (the editor selects everything when focused from code), so they are appended here
  // and the editor starts from the longer text with its cursor at the end.
  if (g.NavActivateId == id && g.ActiveId != id) {
    const std::u32string typed = typed_this_frame();
    append_chars(search, typed);
    ImGui::GetIO().InputQueueCharacters.resize(0);
    if (!typed.empty()) selected.reset();
  }
  window->DC.CursorPos = ImVec2(input_left, std::floor(cy - text_height / 2.0f));
  ImGui::PushFont(text_font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_draw_color(palette.text_faint));
  ImGui::PushOverrideID(search_scope());
  ImGui::SetNextItemWidth(input_width);
  const bool changed = ImGui::InputTextWithHint("##search", "Buscar códigos…", &search);
  ImGui::PopID();
  const bool activated = ImGui::IsItemActivated();
  const ImRect input_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  ui.publish(make_node(AccessRole::TextInput, "Buscar códigos", input_rect, id, true, std::nullopt, search));
  // Focused from code: the cursor after the last character, nothing selected.
  if (activated && !ImGui::GetIO().MouseClicked[0]) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
      state->ClearSelection();
      state->Stb.cursor = state->CurLenW;
      state->Stb.select_start = state->Stb.select_end = state->CurLenW;
    }
  }
  if (focus_search) {
    ImGui::SetKeyboardFocusHere(-1);
    focus_search = false;
  }
  if (changed) selected.reset();

  // At the right end: the clear glyph while there is a search text, else the shortcut hint.
  const float right = frame.Max.x - kFrameMarginX;
  if (!search.empty()) {
    ImFont* font = ui.fonts().get(FontFamily::Proportional, kClearGlyphSize);
    const std::string clear = utf8_of(kClearGlyph);
    const ImVec2 size = text_size(font, kClearGlyphSize, clear);
    const ImRect rect(ImVec2(right - size.x, cy - size.y / 2.0f), ImVec2(right, cy + size.y / 2.0f));
    const Response r = sense_rect(ImHashStr("##clear", 0, search_scope()), rect);
    window->DrawList->AddText(font, kClearGlyphSize, rect.Min, to_draw_color(palette.text_faint), clear.c_str());
    ui.publish(make_node(AccessRole::Button, "Limpar busca", rect, r.id));
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The selection stays: only the text goes.
    if (r.clicked) {
      search.clear();
      if (g.ActiveId == id) ImGui::ClearActiveID();
    }
  } else {
    ImFont* font = ui.fonts().get(FontFamily::Proportional, kHintSize);
    const ImVec2 size = text_size(font, kHintSize, "Ctrl F");
    window->DrawList->AddText(font, kHintSize, ImVec2(right - size.x, std::floor(cy - size.y / 2.0f)),
                              to_draw_color(palette.text_faint), "Ctrl F");
  }

  // The frame is the row's item.
  window->DC.CursorPos = start;
  ImGui::ItemSize(frame.GetSize());
}

}  // namespace vestrel::ui
