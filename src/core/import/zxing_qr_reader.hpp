#pragma once
// The QR facility on zxing-cpp, and the calls of the program that use it.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import/image_file.hpp"
#include "core/import/picture.hpp"

namespace vestrel {

// QR symbols only; each symbol's data bytes as stored, before any character-set conversion.
std::vector<std::string> zxing_qr_symbols(const GreyImage& image);

std::vector<std::string> decode_qr_texts(Picture picture);

// NotAnImage, or the texts (none for a picture too large to decode).
[[nodiscard]] std::expected<std::vector<std::string>, ImageFileError> qr_texts_in_image_file(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
