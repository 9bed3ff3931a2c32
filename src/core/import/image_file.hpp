#pragma once
// Image files (PNG, JPEG, GIF, WebP, BMP), the format recognised from the content. An animated GIF
// or WebP gives its first frame.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/import/image_header.hpp"
#include "core/import/picture.hpp"
#include "core/import/qr_texts.hpp"

namespace vestrel {

// Pictures above these sizes are refused before any pixel is decoded, so a small hostile file
// cannot make the program allocate gigabytes. 40 million pixels hold a photo or a screenshot of an
// 8K screen. A PNG of 16 bits a sample takes twice the memory a pixel while it is decoded, so it
// gets half as many.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;
inline constexpr std::uint64_t kMaxWideSampleImagePixels = 20'000'000;

enum class [[nodiscard]] ImageFileError {
  NotAnImage,  // not one of the five formats, or damaged
  TooLarge,    // above the limits above
};

// Whether a picture of this header is within the limits above.
bool within_image_limits(const ImageInfo& info);

[[nodiscard]] std::expected<Picture, ImageFileError> decode_image_file(std::span<const std::uint8_t> bytes);

// The QR texts of an image file: NotAnImage when it cannot be decoded; a picture too large to
// decode counts as one without a code (an empty list).
[[nodiscard]] std::expected<std::vector<std::string>, ImageFileError> qr_texts_in_image_file(std::span<const std::uint8_t> bytes,
                                                                                const QrSymbolReader& reader);

}  // namespace vestrel
