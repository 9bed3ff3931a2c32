/*
 * Draws the themed text fields, the multiline secret box, the toggle switch and the two-segment
 * control. Except for the secret box, which keeps the toolkit's look, each is painted here and
 * publishes an accessible node. Both text fields share one template. A buffer adapter hands the
 * editor the caller's std::string or SecretBytes as its NUL-terminated storage, and its resize
 * callback keeps that storage and the editor's pointer in step. Secret fields turn off undo,
 * publish no value and wipe the editor's state when they lose the focus.
 */
#include "ui/theme/inputs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ui/theme/buttons.hpp"
#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/text_wipe.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {
namespace {

constexpr float kFieldMarginX = 12.0f;
constexpr float kFieldMarginY = 9.0f;
constexpr float kCornerRadius = 8.0f;

// The editor works on a NUL-terminated buffer that it may ask to grow. These adapters give it
// the caller's storage directly, so no other copy of the text is made.
struct StringBuffer {
  std::string& text;
  char* begin() { return text.data(); }
  int capacity() { return static_cast<int>(text.size()) + 1; }  // std::string keeps a NUL after its end
  // The editor calls this when the text needs a different size; the string is resized to the text
  // length and the editor gets the string's new data pointer.
  static int on_resize(ImGuiInputTextCallbackData* data) {
    auto* self = static_cast<StringBuffer*>(data->UserData);
    self->text.resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = self->text.data();
    return 0;
  }
  void finish(bool) {}
};

struct SecretBuffer {
  SecretBytes& bytes;
  std::size_t length;  // the text's length; bytes[length] is the terminator while editing
  bool resized = false;
  // Appends the terminator the editor needs; finish() takes it off again by resizing to length.
  explicit SecretBuffer(SecretBytes& b) : bytes(b), length(b.size()) { bytes.push_back(0); }
  char* begin() { return reinterpret_cast<char*>(bytes.data()); }
  int capacity() { return static_cast<int>(bytes.size()); }
  static int on_resize(ImGuiInputTextCallbackData* data) {
    auto* self = static_cast<SecretBuffer*>(data->UserData);
    // Only grows the bytes, never shrinks them, and records the text's new end in length for
    // finish().
    self->bytes.resize(std::max<std::size_t>(static_cast<std::size_t>(data->BufSize), self->bytes.size()));
    self->length = static_cast<std::size_t>(data->BufTextLen);
    self->resized = true;
    data->Buf = reinterpret_cast<char*>(self->bytes.data());
    data->BufSize = static_cast<int>(self->bytes.size());
    return 0;
  }
  // Cuts the bytes back to the last recorded length, dropping the terminator and any room added by
  // on_resize.
  void finish(bool) { bytes.resize(length); }
};

template <class Buffer>
Response text_field_impl(Ui& ui, const Palette& palette, Buffer& buffer, std::string_view hint, bool masked,
                         float width, bool secret) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The editor's id comes from a per-call automatic id, so it is known before InputTextEx runs and
  // can be used to read the focus and the editor state ahead of the call.
  const ImGuiID base = ui.auto_id("vestrel.text_field");
  ImGui::PushOverrideID(base);
  const ImGuiID id = window->GetID("##editor");
  ImGui::PopID();

  ImFont* font = ui.fonts().get(FontFamily::Proportional, kFieldTextSize);
  const bool focused = g.ActiveId == id;
  const Color stroke = focused ? palette.warning : palette.border;
  const ImVec2 pos = window->DC.CursorPos;
  // A width under twice the margin gives a zero-width editor rather than a negative one; e.g.
  // width 20 gives 0.
  const float content_width = std::max(0.0f, width - 2.0f * kFieldMarginX);
  const ImRect frame(pos, pos + ImVec2(width, kFieldTextSize + 2.0f * kFieldMarginY));
  fill_rect(frame, palette.surface, kCornerRadius);
  stroke_rect_inside(frame, stroke, kCornerRadius);

  // Escape makes the editor put back the text it had when it took the focus. Keeping that
  // record equal to the current text means Escape only ends the editing.
  ImGuiInputTextState* state = focused ? ImGui::GetInputTextState(id) : nullptr;
  // wipe_storage runs on the old record before it is resized and overwritten; copying length + 1
  // bytes includes the NUL.
  if (state != nullptr) {
    const char* current = buffer.begin();
    const int length = static_cast<int>(std::strlen(current));
    wipe_storage(state->InitialTextA);
    state->InitialTextA.resize(length + 1);
    std::memcpy(state->InitialTextA.Data, current, static_cast<std::size_t>(length) + 1);
  }

  // The editor sits inside the margins; the cursor goes back to pos afterwards so that ItemSize
  // advances by the whole frame.
  window->DC.CursorPos = pos + ImVec2(kFieldMarginX, kFieldMarginY);
  ImGui::PushFont(font);
  // The toolkit's own frame is made invisible, with no padding, border or background, because the
  // rounded frame is painted above; TextDisabled carries the hint colour.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_draw_color(palette.text_faint));
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (masked) flags |= ImGuiInputTextFlags_Password;
  // Without an undo history, earlier values of the secret are not kept in the editor's undo store.
  if (secret) flags |= ImGuiInputTextFlags_NoUndoRedo;
  const std::string hint_z(hint);
  ImGui::PushOverrideID(base);
  const bool edited = ImGui::InputTextEx("##editor", hint_z.c_str(), buffer.begin(), buffer.capacity(),
                                         ImVec2(content_width, 0.0f), flags, &Buffer::on_resize, &buffer);
  ImGui::PopID();
  const bool activated = ImGui::IsItemActivated();
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  buffer.finish(edited);

  // Focus from code or the keyboard: the cursor goes to the end, nothing selected.
  if (activated && !ImGui::GetIO().MouseClicked[0]) {
    if (ImGuiInputTextState* s = ImGui::GetInputTextState(id)) {
      s->ClearSelection();
      s->Stb.cursor = s->CurLenW;
    }
  }
  // Only when this field still owns the editor state is that state wiped as the secret field loses
  // the focus.
  if (deactivated && secret && g.InputTextState.ID == id) wipe_editor_state(g);

  window->DC.CursorPos = pos;
  ImGui::ItemSize(frame.GetSize());
  Response r;
  r.id = id;
  r.rect = frame;
  r.changed = edited;
  r.gained_focus = activated;
  r.lost_focus = deactivated;
  // Read after the call, unlike focused above, so it includes an activation made this frame.
  r.has_focus = g.ActiveId == id;
  r.hovered = ImGui::IsMouseHoveringRect(frame.Min, frame.Max) && ImGui::IsWindowHovered();
  // Masked or secret fields publish an empty value, so their text never reaches the accessible
  // node; others publish the buffer up to its NUL.
  ui.publish(make_node(masked ? AccessRole::PasswordInput : AccessRole::TextInput, hint, frame, id, true, std::nullopt,
                       masked || secret ? std::string() : std::string(buffer.begin())));
  return r;
}

}  // namespace

Response text_field(Ui& ui, const Palette& palette, std::string& text, std::string_view hint, bool masked,
                    float width) {
  StringBuffer buffer{text};
  return text_field_impl(ui, palette, buffer, hint, masked, width, false);
}

Response text_field(Ui& ui, const Palette& palette, SecretBytes& text, std::string_view hint, bool masked,
                    float width) {
  SecretBuffer buffer(text);
  return text_field_impl(ui, palette, buffer, hint, masked, width, true);
}

// Uses the toolkit's own multiline editor and styling and publishes no accessible node. It keeps
// the field's secret handling: no undo, and a wipe of the editor state on losing the focus.
Response secret_text_box(const char* label, SecretBytes& text, ImVec2 size) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  SecretBuffer buffer(text);
  const bool edited = ImGui::InputTextMultiline(label, buffer.begin(), buffer.capacity(), size,
                                                ImGuiInputTextFlags_NoUndoRedo | ImGuiInputTextFlags_CallbackResize,
                                                &SecretBuffer::on_resize, &buffer);
  buffer.finish(edited);
  Response r;
  r.id = ImGui::GetItemID();
  r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  r.changed = edited;
  r.gained_focus = ImGui::IsItemActivated();
  r.lost_focus = ImGui::IsItemDeactivated();
  r.has_focus = g.ActiveId == r.id;
  r.hovered = ImGui::IsItemHovered();
  if (r.lost_focus && g.InputTextState.ID == r.id) wipe_editor_state(g);
  return r;
}

void focus_next_field() {
  // The focus request only lands inside the window that has the navigation's focus scope; a field
  // inside a child area (the onboarding column) needs that area focused first.
  ImGui::FocusWindow(ImGui::GetCurrentWindow());
  ImGui::SetKeyboardFocusHere();
}

// Wipes any text editor state, then clears the active id only when it belongs to that editor, so
// an active non-text widget keeps its activation.
void release_active_field() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.InputTextState.ID != 0) wipe_editor_state(g);
  if (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) ImGui::ClearActiveID();
}

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}

Response toggle_switch(Ui& ui, const Palette& palette, bool& on, std::string_view label) {
  const ImGuiID id = ui.auto_id("vestrel.toggle_switch");
  Response r = sense_area(id, ImVec2(36.0f, 20.0f), true);
  if (r.clicked) {
    on = !on;
    r.changed = true;
  }
  ui.publish(make_node(AccessRole::CheckBox, label, r.rect, id, true, on));
  const float t = ui.animate_bool(id, on, kSwitchSeconds);
  fill_rect(r.rect, mix_colors(palette.surface_hover, palette.accent, t), 10.0f);
  stroke_rect_inside(r.rect, palette.border, 10.0f);
  // The knob's centre moves from 10 px inside the left edge to 10 px inside the right; e.g. at t =
  // 0.5 on the 36 px track it sits at Min.x + 18.
  const float x = (r.rect.Min.x + 10.0f) * (1.0f - t) + (r.rect.Max.x - 10.0f) * t;
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(x, r.rect.GetCenter().y), 7.0f, to_draw_color(kWhite), 24);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

void segmented_control(Ui& ui, const Palette& palette, std::uint32_t& value, const SegmentOption (&options)[2]) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  // The control's id hashes its left edge, truncated to whole pixels, under the current id scope,
  // so controls in the same scope are told apart by their x position.
  const int left = static_cast<int>(pos.x);
  const ImGuiID scope = window->IDStack.back();
  const ImGuiID control_id = ImHashData(&left, sizeof left, ImHashStr("vestrel.segmented", 0, scope));
  const Response area = sense_area(control_id, ImVec2(196.0f, 32.0f), false);
  fill_rect(area.rect, palette.surface, 8.0f);

  // A value matching neither option puts the highlight on the first segment. q slides the 96 px
  // highlight; e.g. q = 0.5 puts its left edge at pos.x + 50.
  const float target = value == options[0].value ? 0.0f : value == options[1].value ? 1.0f : 0.0f;
  const float q = ui.animate(control_id, target, kSegmentSlideSeconds);
  const ImRect highlight(pos + ImVec2(2.0f + 96.0f * q, 2.0f), pos + ImVec2(2.0f + 96.0f * q + 96.0f, 30.0f));
  fill_rect(highlight, palette.bg, 6.0f);
  stroke_rect_inside(highlight, palette.border, 6.0f);

  for (int i = 0; i < 2; ++i) {
    const ImRect segment(pos + ImVec2(2.0f + 96.0f * static_cast<float>(i), 2.0f),
                         pos + ImVec2(2.0f + 96.0f * static_cast<float>(i) + 96.0f, 30.0f));
    // Each segment's id hashes a tag, its index and the control's left edge under the scope, which
    // keeps it apart from the control's own id.
    struct { char tag[4]; int index; int left; } key{{'s', 'e', 'g', 0}, i, left};
    const ImGuiID id = ImHashData(&key, sizeof key, scope);
    const Response r = sense_rect(id, segment);
    const bool selected = value == options[i].value;
    ui.publish(make_node(AccessRole::RadioButton, options[i].label, segment, id, true, selected));
    constexpr float kLabelSize = 13.0f;
    centered_text(ui.fonts().get(selected ? FontFamily::Semibold : FontFamily::Proportional, kLabelSize), kLabelSize,
                  segment.GetCenter(), selected ? palette.text : palette.text_muted, options[i].label);
    if (r.clicked) value = options[i].value;
  }
}

void caption_label(Ui& ui, Color color, std::string_view text) { show_label(ui, small_text(text, color)); }

StyledText small_text(std::string_view text, Color color) { return StyledText{std::string(text), kCaptionSize, color}; }

// A wrap position of 0 wraps at the content region's right edge; the accessible node takes the
// rect of the text item just drawn.
void show_label(Ui& ui, const StyledText& styled) {
  ImGui::PushFont(ui.fonts().get(FontFamily::Proportional, styled.size));
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(styled.color));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(styled.text.data(), styled.text.data() + styled.text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ui.publish(make_node(AccessRole::Label, styled.text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                       ImGui::GetItemID()));
}

}  // namespace vestrel::ui
