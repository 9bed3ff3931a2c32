#pragma once
// The desktop's idle time (input to any program counts) through the X11 screen-saver extension.
#include <cstdint>
#include <optional>

namespace vestrel::ui {

// Whole seconds since the last input on the X display; none without a display or the extension
// (the frame then falls back to the window's own last activity).
[[nodiscard]] std::optional<std::uint64_t> desktop_idle_seconds();

}  // namespace vestrel::ui
