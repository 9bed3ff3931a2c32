#pragma once
// Pictures of the monitors, for reading the QR codes shown on screen. One ScreenCapture is one
// connection to the display, opened and used by a single thread (the screen scan's own), so it
// shares nothing with the window's connection.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vestrel {

// A rectangle of the screen in pixels, its origin at the top-left corner of the whole screen.
struct ScreenArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// 8-bit RGBA pixels, rows top to bottom without padding, fully opaque. The buffer is allocated
// without being filled first: a monitor's capture is tens of megabytes.
struct ScreenShot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::unique_ptr<std::uint8_t[]> rgba;
  std::size_t size = 0;  // bytes in `rgba`
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // The monitors in the order the display lists them, each within the screen; none when the
  // display cannot be reached.
  virtual std::optional<std::vector<ScreenArea>> monitors() = 0;
  // The area's current pixels; none when the display refuses them.
  virtual std::optional<ScreenShot> capture(const ScreenArea& area) = 0;
};

// Opens a capture: the desktop's on the real program, a stand-in in tests.
using ScreenCaptureOpener = std::function<std::unique_ptr<ScreenCapture>()>;

// A new connection to the X display named by DISPLAY. Monitors come from XRandR; without it, or
// when it lists none, the whole root window is the one monitor. Errors of the display come back
// as values on this connection: nothing here installs a process-wide handler or ends the process.
// Under Wayland only what X clients show is visible.
std::unique_ptr<ScreenCapture> open_x11_screen_capture();

// The part of `area` inside a screen of the given size; none when nothing is left.
std::optional<ScreenArea> clamp_to_screen(const ScreenArea& area, std::uint32_t screen_width,
                                          std::uint32_t screen_height);

// How the display lays out the pixels of an image it sends.
struct PixelLayout {
  std::uint32_t bits_per_pixel = 32;  // 16, 24 or 32
  std::uint32_t row_bytes = 0;        // including the row padding
  bool msb_first = false;             // byte order of a pixel's value
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
};

// Converts `rows` rows of `width` pixels laid out as `layout` says into RGBA at `out`, which has
// room for width × rows × 4 bytes. False (and nothing written) when the layout is not one of the
// supported ones or the data are shorter than the rows need.
bool convert_to_rgba(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t rows,
                     const PixelLayout& layout, std::uint8_t* out);

}  // namespace vestrel
