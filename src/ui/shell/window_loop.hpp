#pragma once
// The window loop: runs the application object's frame cycle and draws when an event comes in
// (input, a wake-up from another thread, a window change) and otherwise at the cadence the frame
// asks for (the unfocused interval while the window is hidden). Between frames it waits for events
// until the next frame is due (never forever); with a tray icon, which SDL serves from its event
// pump, it waits in slices of at most 100 ms so the tray stays responsive, and a slice without
// events draws nothing. Returns when the program is to end: a quit event, the application's close,
// or a close request it let through.
#include <functional>

#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// `first_frame_drawn` runs once, right after the first frame was swapped to the screen;
// `serves_tray` says whether the process has a tray icon.
void run_window_loop(AppWindow& window, DesktopApp& app, Ui& ui, const std::function<void()>& first_frame_drawn = {},
                     bool serves_tray = true);

}  // namespace vestrel::ui
