#pragma once
// PNG, JPEG, GIF and BMP through stb_image, compiled privately (those four formats only) into
// stb_decoding.cpp.
#include <cstdint>
#include <optional>
#include <span>

#include "core/import/picture.hpp"

namespace vestrel {

std::optional<Picture> stb_decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
