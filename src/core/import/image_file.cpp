#include "core/import/image_file.hpp"

#include <webp/decode.h>

#include "core/import/stb_decoding.hpp"

namespace vestrel {
namespace {

std::optional<Picture> decode_webp(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (!pixels) return std::nullopt;
  if (width <= 0 || height <= 0) {
    WebPFree(pixels);
    return std::nullopt;
  }
  return Picture::adopt(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels, WebPFree);
}

}  // namespace

bool within_image_limits(const ImageInfo& info) {
  const std::uint64_t budget = info.bits_per_sample > 8 ? kMaxWideSampleImagePixels : kMaxImagePixels;
  return info.width <= kMaxImageSide && info.height <= kMaxImageSide && std::uint64_t{info.width} * info.height <= budget;
}

std::expected<Picture, ImageFileError> decode_image_file(std::span<const std::uint8_t> bytes) {
  const auto info = read_image_header(bytes);
  if (!info) return std::unexpected(ImageFileError::NotAnImage);
  if (!within_image_limits(*info)) return std::unexpected(ImageFileError::TooLarge);
  auto picture = info->format == ImageFormat::WebP ? decode_webp(bytes) : stb_decode_rgba(bytes, *info);
  if (!picture) return std::unexpected(ImageFileError::NotAnImage);
  // The decoder must agree with the header the size check was made on.
  if (picture->width() != info->width || picture->height() != info->height) {
    return std::unexpected(ImageFileError::NotAnImage);
  }
  return std::move(*picture);
}

std::expected<std::vector<std::string>, ImageFileError> qr_texts_in_image_file(std::span<const std::uint8_t> bytes,
                                                                                const QrSymbolReader& reader) {
  auto picture = decode_image_file(bytes);
  if (!picture) {
    if (picture.error() == ImageFileError::TooLarge) return std::vector<std::string>{};
    return std::unexpected(picture.error());
  }
  return decode_qr_texts(std::move(*picture), reader);
}

}  // namespace vestrel
