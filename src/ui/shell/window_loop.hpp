#pragma once
// The window loop: runs the application object's frame cycle and draws when an event comes in
// (input, a wake-up from another thread, a window change) and otherwise at the cadence the frame
// asks for (the unfocused interval while the window is hidden). Between frames it waits for events
// in slices of at most 100 ms (never forever); a slice without events draws nothing. Returns when
// the program is to end: a quit event, the application's close, or a close request it let through.
#include <functional>

#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// `first_frame_drawn` runs once, right after the first frame was swapped to the screen.
void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn = {});

}  // namespace vestrel::ui
