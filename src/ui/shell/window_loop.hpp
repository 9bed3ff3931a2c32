#pragma once
// The window loop: waits for events with a time-out (never forever), runs the application
// object's frame cycle and draws, at the cadence the frame asks for (the unfocused interval while
// the window is hidden). Returns when the program is to end: a quit event, the application's
// close, or a close request it let through.
#include <functional>

#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// `first_frame_drawn` runs once, right after the first frame was swapped to the screen.
void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn = {});

}  // namespace vestrel::ui
