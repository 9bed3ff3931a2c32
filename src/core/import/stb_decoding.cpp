#include "core/import/stb_decoding.hpp"

#include <climits>

#include "core/import/jpeg_huffman_check.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
// stb keeps its own size limits (2^24 a side); the program's much lower limit is checked in
// image_file.cpp, on the size read from the header, before anything is decoded.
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

namespace vestrel {

std::optional<Picture> stb_decode_rgba(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;  // what stb takes as JPEG
  if (jpeg && !jpeg_huffman_tables_fit(bytes)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!pixels) return std::nullopt;
  if (width <= 0 || height <= 0) {
    stbi_image_free(pixels);
    return std::nullopt;
  }
  return Picture::adopt(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels,
                        [](void* p) { stbi_image_free(p); });
}

}  // namespace vestrel
