#pragma once
// The accessible description each of the program's own widgets publishes every frame. The list
// stays inside the process (tests find widgets through it); nothing is exported to a desktop
// accessibility bus.
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <string_view>

namespace vestrel::ui {

enum class AccessRole { Button, Link, TextInput, PasswordInput, CheckBox, RadioButton, Label };

struct AccessNode {
  AccessRole role = AccessRole::Label;
  std::string name;
  std::string value;              // text inputs: the text (masked inputs: empty)
  bool enabled = true;
  std::optional<bool> checked;    // check boxes and radio buttons
  ImRect rect;
  ImGuiID id = 0;
};

inline AccessNode make_node(AccessRole role, std::string_view name, const ImRect& rect, ImGuiID id, bool enabled = true,
                            std::optional<bool> checked = std::nullopt, std::string value = {}) {
  AccessNode node;
  node.role = role;
  node.name = std::string(name);
  node.value = std::move(value);
  node.enabled = enabled;
  node.checked = checked;
  node.rect = rect;
  node.id = id;
  return node;
}

}  // namespace vestrel::ui
