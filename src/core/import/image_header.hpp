#pragma once
// The format and declared size of an image file, read from its first bytes without decoding it.
#include <cstdint>
#include <optional>
#include <span>

namespace vestrel {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Bmp };

struct ImageInfo {
  ImageFormat format;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t bits_per_sample = 8;  // a PNG's declared bit depth (1 to 16); 8 for the other formats
};

// None when the bytes are not one of the five formats or the header is cut short or declares an
// empty picture.
std::optional<ImageInfo> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
