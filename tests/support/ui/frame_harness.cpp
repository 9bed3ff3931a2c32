/*
 * Drives the toolkit headlessly for tests. A FrameHarness owns a Ui built on fonts shared by the
 * process or given by the test. It feeds pointer, key and text input through the Ui's input object
 * before a frame and draws frames with a fixed time step. After a frame, node and has_node search
 * the Ui's accessible nodes by name, while painted_in and mean_x_of read the vertices of the
 * context's last draw data inside a rectangle.
 */
#include "support/ui/frame_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/theme/theme.hpp"

namespace vestrel::test_support {

using namespace vestrel::ui;

Fonts& FrameHarness::shared_fonts() {
  // A function-local static is built on first use and kept for the rest of the process.
  static Fonts fonts;
  return fonts;
}

// Delegates to the fonts constructor, then replaces its default step of 1/40 s.
FrameHarness::FrameHarness(bool dark, float step_seconds) : FrameHarness(shared_fonts(), dark) { step_ = step_seconds; }

FrameHarness::FrameHarness(ui::Fonts& fonts, bool dark) : dark_(dark), step_(1.0f / 40.0f), ui_(fonts) {
  // Makes this harness's context current, so the style and IO calls below reach it rather than
  // another harness's.
  ImGui::SetCurrentContext(ui_.context());
  apply_style(palette_for(dark_), ui_.fonts());
  ImGui::GetIO().DisplaySize = kDisplaySize;
}

double FrameHarness::time() const { return ui_.context()->Time; }

void FrameHarness::frame(const std::function<void()>& draw) {
  bare_frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(kDisplaySize);
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    draw();
    ImGui::End();
  });
}

void FrameHarness::bare_frame(const std::function<void()>& draw, ImVec2 display) {
  // Set again on each frame because several harnesses may live in one test.
  ImGui::SetCurrentContext(ui_.context());
  ImGuiIO& io = ImGui::GetIO();
  // As the window does: a frame that drew characters the atlas lacked is drawn again once they
  // are baked, at the same moment (the toolkit needs time to pass, so a microsecond), and only
  // that one is shown.
  float step = step_;
  do {
    io.DisplaySize = display;
    io.DeltaTime = step;
    ui_.fonts().refresh();  // as the window bakes before its upload
    ui_.begin_frame();
    draw();
    ui_.end_frame();
    // Only the first pass of the loop advances time by the harness's step.
    step = 1e-6f;
  } while (ui_.redraw_before_showing());
}

void FrameHarness::frames(int count, const std::function<void()>& draw) {
  for (int i = 0; i < count; ++i) frame(draw);
}

void FrameHarness::move_to(ImVec2 pos) { ui_.input().mouse_position(pos); }
void FrameHarness::mouse(bool down) { ui_.input().mouse_button(ImGuiMouseButton_Left, down); }
void FrameHarness::key(ImGuiKey key, bool down) { ui_.input().key(key, down); }
void FrameHarness::tap(ImGuiKey key) {
  ui_.input().key(key, true);
  ui_.input().key(key, false);
}
void FrameHarness::type(std::string_view utf8) { ui_.input().text(utf8); }

void FrameHarness::click(std::string_view name, const std::function<void()>& draw) {
  // The pointer moves one frame before the press, so the widget is hovered when the button goes
  // down; the press and the release then get a frame each.
  move_to(node(name).rect.GetCenter());
  frame(draw);
  mouse(true);
  frame(draw);
  mouse(false);
  frame(draw);
}

bool FrameHarness::has_node(std::string_view name) const {
  for (const AccessNode& n : ui_.nodes()) {
    if (n.name == name) return true;
  }
  return false;
}

const AccessNode& FrameHarness::node(std::string_view name) const {
  for (const AccessNode& n : ui_.nodes()) {
    if (n.name == name) return n;
  }
  // Non-fatal: the test goes on, and callers get a default-constructed node instead of a dangling
  // reference.
  ADD_FAILURE() << "no accessible node named \"" << name << "\"";
  static const AccessNode none;
  return none;
}

namespace {

template <class F>
void for_each_vertex_in(ImGuiContext* context, const ImRect& rect, F&& f) {
  // Draw data is read from the given context, and the previously current context is restored
  // before any vertex is visited.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  const ImDrawData* data = ImGui::GetDrawData();
  ImGui::SetCurrentContext(previous);
  if (data == nullptr) return;
  ImRect inside = rect;
  // A slack of 0.01 keeps vertices on the rectangle's border that float positions may miss by a
  // hair.
  inside.Expand(0.01f);
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (inside.Contains(v.pos)) f(v);
    }
  }
}

}  // namespace

std::vector<Color> FrameHarness::painted_in(const ImRect& rect) const {
  std::vector<Color> colors;
  for_each_vertex_in(ui_.context(), rect, [&](const ImDrawVert& v) {
    const Color c = from_draw_color(v.col);
    if (c.a == 0) return;
    // The linear search keeps colours in the order first met, with no duplicates.
    for (const Color& seen : colors) {
      if (seen == c) return;
    }
    colors.push_back(c);
  });
  return colors;
}

float FrameHarness::mean_x_of(const ImRect& rect, Color color) const {
  double sum = 0.0;
  int count = 0;
  for_each_vertex_in(ui_.context(), rect, [&](const ImDrawVert& v) {
    if (from_draw_color(v.col) == color) {
      sum += v.pos.x;
      ++count;
    }
  });
  // The sum is kept in double; with count zero, the NaN result avoids a division by zero.
  return count == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(sum / count);
}

}  // namespace vestrel::test_support
