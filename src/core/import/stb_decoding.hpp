#pragma once
// PNG, JPEG, GIF and BMP through stb_image, compiled privately (those four formats only) into
// stb_decoding.cpp.
#include <cstdint>
#include <optional>
#include <span>

#include "core/import/picture.hpp"

namespace vestrel {

struct StbSize {
  std::uint32_t width;
  std::uint32_t height;
};

std::optional<StbSize> stb_image_size(std::span<const std::uint8_t> bytes);
std::optional<Picture> stb_decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
