#pragma once
// PNG, JPEG, GIF and BMP through stb_image, compiled privately (those four formats only) into
// stb_decoding.cpp.
#include <cstdint>
#include <optional>
#include <span>

#include "core/import/image_header.hpp"
#include "core/import/picture.hpp"

namespace vestrel {

// `declared` is the file's header (read_image_header), within the program's size limits; no
// buffer larger than that size can need is allocated, so a file whose data run on past it fails.
std::optional<Picture> stb_decode_rgba(std::span<const std::uint8_t> bytes, const ImageInfo& declared);

}  // namespace vestrel
