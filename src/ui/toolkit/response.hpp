#pragma once
// What a widget reports to its caller for one frame: the toolkit's interaction result.
#include <imgui.h>
#include <imgui_internal.h>

namespace vestrel::ui {

struct Response {
  ImGuiID id = 0;
  ImRect rect;
  bool hovered = false;       // the pointer is over it and nothing covers it
  bool held = false;          // the primary button is held down on it
  bool clicked = false;       // primary click, or keyboard activation while focused
  bool changed = false;       // its bound value changed this frame
  bool gained_focus = false;  // it took the keyboard focus this frame
  bool lost_focus = false;    // it gave up the keyboard focus this frame
  bool has_focus = false;
  bool close_requested = false;  // a modal area asked to close (see close_requested)
};

}  // namespace vestrel::ui
