#pragma once
// Encoders for image-file fixtures: PNG, JPEG and BMP through stb_image_write, WebP through libwebp,
// GIF by a minimal writer of our own (stb has none).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/import_fixtures/canvas.hpp"

namespace vestrel::test_support {

std::vector<std::uint8_t> write_png(const Canvas& canvas);
std::vector<std::uint8_t> write_jpeg(const Canvas& canvas);
std::vector<std::uint8_t> write_bmp(const Canvas& canvas);
std::vector<std::uint8_t> write_webp(const Canvas& canvas);
// Grey levels only (the alpha channel is dropped).
std::vector<std::uint8_t> write_gif(const Canvas& canvas);

// An animated WebP of the given canvas size through libwebpmux, each frame at its place (even
// offsets), encoded lossless or lossy (a lossy frame with transparency gets an alpha chunk).
struct WebPFrame {
  const Canvas* picture;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool lossy = false;
};
std::vector<std::uint8_t> write_animated_webp(std::uint32_t width, std::uint32_t height,
                                              const std::vector<WebPFrame>& frames);

// A PNG header (signature and IHDR) declaring the given size, followed by no pixel data.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth = 8);

// An 8-bit RGBA PNG declaring the given size, whose image data are `raw` (each row's filter byte
// and pixels, of any length), compressed.
std::vector<std::uint8_t> png_with_raw_data(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> raw);

// One PNG chunk: length (the data's, unless another is declared), type, data, and a check value of
// zeros (the decoder does not check it).
std::vector<std::uint8_t> png_chunk(std::string_view type, const std::vector<std::uint8_t>& data,
                                    std::optional<std::uint32_t> declared_length = std::nullopt);

}  // namespace vestrel::test_support
