#include "ui/shell/window_loop.hpp"

#include <algorithm>
#include <chrono>

namespace vestrel::ui {

void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn) {
  bool drawn = false;
  auto wait = std::chrono::milliseconds(0);
  for (;;) {
    const auto pumped = window.pump(static_cast<int>(std::min<long long>(wait.count(), 100)));
    if (pumped.quit) return;
    app.prepare_frame();
    if (window.close_asked()) return;
    if (!window.shown() && !pumped.close_requested) {
      wait = kUnfocusedFrameInterval;
      continue;
    }
    window.begin_frame();
    const FrameOutcome outcome = app.update(ui, pumped.close_requested, window.focused());
    window.end_frame(app.clear_color());
    if (!drawn) {
      drawn = true;
      if (first_frame_drawn) first_frame_drawn();
    }
    if (outcome.close_goes_ahead) return;
    wait = ui.repaint_requested() ? std::chrono::milliseconds(16) : outcome.next_frame;
  }
}

}  // namespace vestrel::ui
