#include "core/import/image_file.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <string_view>

#include "core/import/stb_decoding.hpp"

namespace vestrel {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts_with(bytes, 0, "\xff\xd8\xff")) return ImageFormat::Jpeg;
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return ImageFormat::Gif;
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return ImageFormat::WebP;
  if (starts_with(bytes, 0, "BM")) return ImageFormat::Bmp;
  return std::nullopt;
}

bool too_large(const ImageInfo& info) {
  return info.width > kMaxImageSide || info.height > kMaxImageSide ||
         std::uint64_t{info.width} * info.height > kMaxImagePixels;
}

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

std::optional<ImageInfo> probe_image(std::span<const std::uint8_t> bytes) {
  const auto format = sniff_format(bytes);
  if (!format) return std::nullopt;
  if (*format == ImageFormat::WebP) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return std::nullopt;
    return ImageInfo{*format, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  }
  const auto size = stb_image_size(bytes);
  if (!size) return std::nullopt;
  return ImageInfo{*format, size->width, size->height};
}

std::expected<Picture, ImageFileError> decode_image_file(std::span<const std::uint8_t> bytes) {
  const auto info = probe_image(bytes);
  if (!info) return std::unexpected(ImageFileError::NotAnImage);
  if (too_large(*info)) return std::unexpected(ImageFileError::TooLarge);
  auto picture = info->format == ImageFormat::WebP ? decode_webp(bytes) : stb_decode_rgba(bytes);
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
