#include "ui/shell/window_loop.hpp"

#include <algorithm>
#include <chrono>

namespace vestrel::ui {

void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn) {
  using Clock = std::chrono::steady_clock;
  // Nothing needs the pump between frames: one wait until the next frame is due (at most the
  // unfocused interval), so an idle window wakes about once a second.
  const auto kLongestSlice = kUnfocusedFrameInterval;
  bool drawn = false;
  auto next_frame_at = Clock::now();
  for (;;) {
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(next_frame_at - Clock::now());
    const auto slice = std::clamp(remaining, std::chrono::milliseconds(0), kLongestSlice);
    const auto pumped = window.pump(static_cast<int>(slice.count()));
    if (pumped.quit) return;
    if (!pumped.any && Clock::now() < next_frame_at) continue;
    app.prepare_frame();
    if (window.close_asked()) return;
    if (!window.shown() && !pumped.close_requested) {
      next_frame_at = Clock::now() + kUnfocusedFrameInterval;
      continue;
    }
    window.begin_frame();
    const FrameOutcome outcome = app.update(ui, pumped.close_requested, window.focused());
    const bool shown = window.end_frame(app.clear_color());
    if (outcome.close_goes_ahead) return;
    if (!shown) {
      // Drawn again at once, with the characters it met baked.
      next_frame_at = Clock::now();
      continue;
    }
    if (!drawn) {
      drawn = true;
      if (first_frame_drawn) first_frame_drawn();
    }
    next_frame_at = Clock::now() + (ui.repaint_requested() ? std::chrono::milliseconds(16) : outcome.next_frame);
  }
}

}  // namespace vestrel::ui
