#pragma once
// The window loop: runs the application object's frame cycle and draws when an event comes in
// (input, a wake-up from another thread, a window change) and otherwise at the cadence the frame
// asks for (the unfocused interval while the window is hidden). Between frames it waits for events
// until the next frame is due, and never longer than the unfocused interval (the tray icon is
// served by a thread of its own and wakes the loop like any other thread). Returns when the
// program is to end: a quit event, the application's close, or a close request it let through.
#include <functional>

#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// `first_frame_drawn` runs once, right after the first frame was swapped to the screen.
void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn = {});

}  // namespace vestrel::ui
