/*
 * Draws test images on an RGBA buffer: filled rectangles, QR codes from libqrencode and
 * pseudo-random screen clutter. The buffer then becomes a Picture or a grey image. Every drawing
 * goes through fill_rect and put, which clip at the canvas edges.
 */
#include "support/import_fixtures/canvas.hpp"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace vestrel::test_support {
namespace {

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// Version 0 lets libqrencode pick the smallest symbol that holds the data at medium error
// correction; a failure throws.
std::unique_ptr<QRcode, QrFree> encode(std::string_view data) {
  QRcode* code = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()),
                                   0, QR_ECLEVEL_M);
  if (!code) throw std::runtime_error("qrencode failed");
  return std::unique_ptr<QRcode, QrFree>(code);
}

}  // namespace

Canvas::Canvas(std::uint32_t width, std::uint32_t height, Rgba background)
    : width_(width), height_(height), rgba_(std::size_t{width} * height * 4) {
  fill_rect(0, 0, width, height, background);
}

void Canvas::put(std::uint32_t x, std::uint32_t y, Rgba colour) {
  // Points outside the canvas are dropped, so shapes may run past the edges.
  if (x >= width_ || y >= height_) return;
  const std::size_t at = (std::size_t{y} * width_ + x) * 4;
  for (int c = 0; c < 4; ++c) rgba_[at + c] = colour[c];
}

void Canvas::fill_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, Rgba colour) {
  for (std::uint32_t row = y; row < y + height && row < height_; ++row) {
    for (std::uint32_t col = x; col < x + width && col < width_; ++col) put(col, row, colour);
  }
}

std::uint32_t Canvas::draw_qr(std::string_view data, std::uint32_t x, std::uint32_t y, std::uint32_t module, Rgba dark,
                              std::optional<Rgba> light) {
  const auto code = encode(data);
  const auto side = static_cast<std::uint32_t>(code->width);
  if (light) {
    // The quiet zone is four modules wide on each side and clamped at the top and left edges: with
    // module 3 and x 5, it starts at 0.
    const std::uint32_t quiet = 4 * module;
    fill_rect(x >= quiet ? x - quiet : 0, y >= quiet ? y - quiet : 0, side * module + 2 * quiet,
              side * module + 2 * quiet, *light);
  }
  for (std::uint32_t row = 0; row < side; ++row) {
    for (std::uint32_t col = 0; col < side; ++col) {
      // The lowest bit of each module byte marks it dark.
      const bool is_dark = code->data[row * side + col] & 1;
      if (is_dark) {
        fill_rect(x + col * module, y + row * module, module, module, dark);
      } else if (light) {
        fill_rect(x + col * module, y + row * module, module, module, *light);
      }
    }
  }
  // Returns the symbol's side in pixels, quiet zone excluded: 21 modules at 4 pixels each give 84.
  return side * module;
}

void Canvas::draw_screen_clutter(std::uint32_t seed) {
  // A fixed generator, so one seed always draws the same clutter.
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return bound == 0 ? 0 : (state >> 8) % bound;
  };
  fill_rect(0, 0, width_, height_, Rgba{236, 239, 244, 255});
  for (int window = 0; window < 6; ++window) {
    const std::uint32_t w = width_ / 4 + next(width_ / 3), h = height_ / 4 + next(height_ / 3);
    // Each window starts within the canvas less half its width and height, so at least half of it
    // stays on the canvas.
    const std::uint32_t x = next(width_ - w / 2), y = next(height_ - h / 2);
    fill_rect(x, y, w, h, Rgba{250, 250, 252, 255});
    fill_rect(x, y, w, 28, Rgba{static_cast<std::uint8_t>(40 + next(60)), 60, 90, 255});
    // Rows of word-like bars start below the 28-pixel title bar and stop before the window's
    // bottom and right edges.
    for (std::uint32_t line = y + 44; line + 10 < y + h; line += 22) {
      for (std::uint32_t word = x + 12; word + 20 < x + w;) {
        const std::uint32_t length = 12 + next(60);
        fill_rect(word, line, length, 9, Rgba{50, 50, 60, 255});
        word += length + 8;
      }
    }
  }
}

Picture Canvas::picture() const { return *Picture::from_rgba(width_, height_, rgba_); }

// Encodes again just to read the symbol's width in modules.
std::uint32_t qr_modules(std::string_view data) { return static_cast<std::uint32_t>(encode(data)->width); }

GreyImage grey_of(const Canvas& canvas) { return to_grey(canvas.picture()); }

}  // namespace vestrel::test_support
