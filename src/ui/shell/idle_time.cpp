/*
 * Reads how long the X display has had no input from the screen-saver extension. It uses one
 * shared display connection, opened on first use under std::call_once, so concurrent first calls
 * open it only once.
 */
#include "ui/shell/idle_time.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <mutex>

namespace vestrel::ui {
namespace {

// One connection for the process, opened on first use; null when there is no X display.
Display* idle_display() {
  static Display* display = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    int event_base = 0;
    int error_base = 0;
    // A display without the extension is closed and left null, so later calls return none without
    // trying again.
    if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
      XCloseDisplay(display);
      display = nullptr;
    }
  });
  return display;
}

}  // namespace

std::optional<std::uint64_t> desktop_idle_seconds() {
  Display* display = idle_display();
  if (display == nullptr) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<std::uint64_t> seconds;
  // info->idle is in milliseconds, and integer division truncates: 59999 ms gives 59 seconds.
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) seconds = info->idle / 1000;
  XFree(info);
  return seconds;
}

}  // namespace vestrel::ui
