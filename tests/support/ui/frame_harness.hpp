#pragma once
// Headless frames for widget tests: a toolkit context with the program's real fonts, a fixed
// 460 x 700 display and a fixed time step, fed through the same InputFeeder as the window.
// Widgets are found by their accessible names; painted colours are read back from the frame's
// draw data (as premultiplied colours).
#include <functional>
#include <string_view>
#include <vector>

#include "ui/theme/color.hpp"
#include "ui/theme/palette.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::test_support {

inline constexpr ImVec2 kDisplaySize{460.0f, 700.0f};

class FrameHarness {
 public:
  explicit FrameHarness(bool dark = true, float step_seconds = 1.0f / 40.0f);
  // With fonts of the test's own (an atlas it fills or limits).
  explicit FrameHarness(ui::Fonts& fonts, bool dark = true);

  // One set of fonts per test process: building the atlas is the slow part.
  static ui::Fonts& shared_fonts();

  ui::Ui& ui() { return ui_; }
  const ui::Palette& palette() const { return ui::palette_for(dark_); }
  double time() const;

  // Draws one frame; `draw` runs inside a borderless root window covering the display.
  void frame(const std::function<void()>& draw);
  void frames(int count, const std::function<void()>& draw);
  // One frame of `draw` straight on the display, without the root window (as the window draws
  // the application object).
  void bare_frame(const std::function<void()>& draw, ImVec2 display = kDisplaySize);

  // Input for the next frame.
  void move_to(ImVec2 pos);
  void mouse(bool down);
  void key(ImGuiKey key, bool down);
  void tap(ImGuiKey key);  // down and up, both before the next frame
  void type(std::string_view utf8);

  // Moves the pointer to the middle of the named widget and clicks it, drawing the frames a
  // click takes.
  void click(std::string_view name, const std::function<void()>& draw);

  // The named node of the last frame; fails the test when missing.
  const ui::AccessNode& node(std::string_view name) const;
  bool has_node(std::string_view name) const;

  // Colours of the shapes painted inside `rect` in the last frame (transparent fringes left
  // out).
  std::vector<ui::Color> painted_in(const ImRect& rect) const;
  // Mean x of the vertices inside `rect` painted in `color`; NaN when there are none.
  float mean_x_of(const ImRect& rect, ui::Color color) const;

 private:
  bool dark_;
  float step_;
  ui::Ui ui_;
};

}  // namespace vestrel::test_support
