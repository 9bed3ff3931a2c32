#pragma once
// The one way input reaches the toolkit, for the real window and the headless test frames alike.
// Events are handed over in the order they happened and never merged, so a key pressed and
// released within one frame still reaches the widgets (the toolkit spreads such a pair over two
// frames rather than dropping it).
#include <imgui.h>

#include <string_view>
#include <variant>
#include <vector>

#include "base/secret_bytes.hpp"

namespace vestrel::ui {

class InputFeeder {
 public:
  void key(ImGuiKey key, bool down);
  void modifiers(bool ctrl, bool shift, bool alt, bool super);
  void text(std::string_view utf8);  // characters typed, as the window system delivers them
  void mouse_position(ImVec2 pos);
  void mouse_button(int button, bool down);
  void mouse_wheel(float dx, float dy);
  void focus(bool focused);

  // Hands every queued event to the toolkit in order; called once before each frame.
  void apply(ImGuiIO& io);
  [[nodiscard]] bool empty() const { return events_.empty(); }

 private:
  struct Key { ImGuiKey key; bool down; };
  // Typed text may be a secret: its storage is zero-filled when released.
  struct Text { std::vector<char32_t, ZeroingAllocator<char32_t>> chars; };
  struct MousePos { ImVec2 pos; };
  struct MouseButton { int button; bool down; };
  struct Wheel { float dx; float dy; };
  struct Focus { bool focused; };
  using Event = std::variant<Key, Text, MousePos, MouseButton, Wheel, Focus>;
  std::vector<Event> events_;
};

}  // namespace vestrel::ui
