/*
 * Decodes a PNG held in memory into 8-bit RGBA pixels, using a copy of stb_image compiled into
 * this file alone, with static linkage, no file I/O, PNG support only and its warnings silenced.
 */
#include "ui/shell/program_icon.hpp"

// A private PNG-only copy of stb_image for the program's own, built-in icon images.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vestrel::ui {

std::optional<RgbaImage> decode_png_rgba(std::span<const unsigned char> png) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // The last argument asks for four channels whatever the PNG holds, so greyscale and RGB images
  // are expanded to RGBA; the span's size is narrowed to int.
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  RgbaImage image;
  image.width = width;
  image.height = height;
  // Copies width * height * 4 bytes (256 x 256 gives 262144), then frees stb's buffer, so the
  // image owns its own pixels.
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return image;
}

}  // namespace vestrel::ui
