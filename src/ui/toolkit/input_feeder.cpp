/*
 * Records window-system input as tagged events in arrival order, and replays them into the
 * toolkit's IO in that same order when apply runs, then empties the queue. Typed UTF-8 is decoded
 * to code points as it is queued, so apply only forwards characters.
 */
#include "ui/toolkit/input_feeder.hpp"

#include "core/text/utf8.hpp"

namespace vestrel::ui {

void InputFeeder::key(ImGuiKey key, bool down) { events_.emplace_back(Key{key, down}); }

// All four modifier states are queued on every call, pressed or not.
void InputFeeder::modifiers(bool ctrl, bool shift, bool alt, bool super) {
  events_.emplace_back(Key{ImGuiMod_Ctrl, ctrl});
  events_.emplace_back(Key{ImGuiMod_Shift, shift});
  events_.emplace_back(Key{ImGuiMod_Alt, alt});
  events_.emplace_back(Key{ImGuiMod_Super, super});
}

void InputFeeder::text(std::string_view utf8) {
  Text t;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // A sequence that cannot be decoded becomes U+FFFD; the loop relies on next_code_point moving
    // pos forward.
    t.chars.push_back(next_code_point(utf8, pos).value_or(U'\uFFFD'));
  }
  if (!t.chars.empty()) events_.emplace_back(std::move(t));
}

void InputFeeder::mouse_position(ImVec2 pos) { events_.emplace_back(MousePos{pos}); }
void InputFeeder::mouse_button(int button, bool down) { events_.emplace_back(MouseButton{button, down}); }
void InputFeeder::mouse_wheel(float dx, float dy) { events_.emplace_back(Wheel{dx, dy}); }
void InputFeeder::focus(bool focused) { events_.emplace_back(Focus{focused}); }

void InputFeeder::apply(ImGuiIO& io) {
  for (const Event& event : events_) {
    if (const auto* k = std::get_if<Key>(&event)) {
      io.AddKeyEvent(k->key, k->down);
    } else if (const auto* t = std::get_if<Text>(&event)) {
      for (const char32_t c : t->chars) io.AddInputCharacter(static_cast<unsigned int>(c));
    } else if (const auto* m = std::get_if<MousePos>(&event)) {
      io.AddMousePosEvent(m->pos.x, m->pos.y);
    } else if (const auto* b = std::get_if<MouseButton>(&event)) {
      io.AddMouseButtonEvent(b->button, b->down);
    } else if (const auto* w = std::get_if<Wheel>(&event)) {
      io.AddMouseWheelEvent(w->dx, w->dy);
    } else if (const auto* f = std::get_if<Focus>(&event)) {
      io.AddFocusEvent(f->focused);
    }
  }
  // Clearing releases each Text's storage through its zero-filling allocator.
  events_.clear();
}

}  // namespace vestrel::ui
