#pragma once
// Encoders for image-file fixtures: PNG, JPEG and BMP through stb_image_write, WebP through libwebp,
// GIF by a minimal writer of our own (stb has none).
#include <cstdint>
#include <vector>

#include "support/import_fixtures/canvas.hpp"

namespace vestrel::fixtures {

std::vector<std::uint8_t> write_png(const Canvas& canvas);
std::vector<std::uint8_t> write_jpeg(const Canvas& canvas);
std::vector<std::uint8_t> write_bmp(const Canvas& canvas);
std::vector<std::uint8_t> write_webp(const Canvas& canvas);
// Grey levels only (the alpha channel is dropped).
std::vector<std::uint8_t> write_gif(const Canvas& canvas);

// A PNG header (signature and IHDR) declaring the given size, followed by no pixel data.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height);

}  // namespace vestrel::fixtures
