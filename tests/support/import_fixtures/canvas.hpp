#pragma once
// RGBA drawings for QR fixtures: codes rendered with libqrencode onto a background.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/picture.hpp"

namespace vestrel::test_support {

using Rgba = std::array<std::uint8_t, 4>;
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kClear{0, 0, 0, 0};

class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height, Rgba background = kWhite);

  void fill_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, Rgba colour);

  // Draws the QR symbol of `data` (8-bit mode, level M) with its top-left module at (x, y), each
  // module `module` pixels wide, dark modules in `dark`. Light modules and a 4-module quiet zone
  // are painted `light`, or left as they are when it is none. Returns the symbol's width in pixels
  // without the quiet zone.
  std::uint32_t draw_qr(std::string_view data, std::uint32_t x, std::uint32_t y, std::uint32_t module,
                        Rgba dark = kBlack, std::optional<Rgba> light = kWhite);

  // A busy desktop-like picture: window frames, title bars and rows of text-like strokes.
  void draw_screen_clutter(std::uint32_t seed);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  Picture picture() const;

 private:
  void put(std::uint32_t x, std::uint32_t y, Rgba colour);

  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
};

// The side of the QR symbol of `data` in modules.
std::uint32_t qr_modules(std::string_view data);

// The grey image of a picture drawn on a canvas, as the QR reader sees it.
GreyImage grey_of(const Canvas& canvas);

}  // namespace vestrel::test_support
