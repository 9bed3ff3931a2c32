/*
 * Recognises an image format from its leading signature and reads the width and height its header
 * declares, without decoding pixels. read_image_header tests the signatures and hands the bytes to
 * one per-format reader. Each reader checks the length before its fixed-offset reads and passes
 * the sizes through sized, which refuses an empty or over-32-bit size. Once a signature matches, a
 * bad header gives none; no later format is tried.
 */
#include "core/import/image_header.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <string_view>

namespace vestrel {
namespace {

// The size check comes first, so std::equal never reads past the end. Casting each char to a byte
// lets characters above 0x7F match their bytes.
bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// These readers do no bounds checks, so their callers check first. The bytes 0x01 0x02 read as 258
// by be16 and as 513 by le16.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return (std::uint32_t{b[at + 1]} << 8) | b[at]; }
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }

// Refuses a zero or over-32-bit side.
std::optional<ImageInfo> sized(ImageFormat format, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) return std::nullopt;
  return ImageInfo{format, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<ImageInfo> png_header(std::span<const std::uint8_t> bytes) {
  // After the 8-byte signature and a 4-byte chunk length come the IHDR name at 12, width at 16,
  // height at 20 and bit depth at 24, hence 25 bytes.
  if (!has_at(bytes, 12, "IHDR") || bytes.size() < 25) return std::nullopt;
  auto info = sized(ImageFormat::Png, be32(bytes, 16), be32(bytes, 20));
  // The bit depth is set only when the sizes were accepted.
  if (info) info->bits_per_sample = bytes[24];
  return info;
}

// Walks the marker segments up to the first start-of-frame, which holds the size.
std::optional<ImageInfo> jpeg_header(std::span<const std::uint8_t> bytes) {
  // Starts after the 2-byte start-of-image marker that read_image_header matched.
  std::size_t pos = 2;
  while (pos + 2 <= bytes.size()) {
    if (bytes[pos] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[pos + 1];
    // Moving one byte keeps pos on a 0xFF, so the next pass reads the byte after it as the marker.
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;            // image data before any frame
    if (pos + 2 > bytes.size()) return std::nullopt;
    // The length counts its own two bytes, so below 2 it is malformed, and pos + length lands on
    // the next marker.
    const std::uint32_t length = be16(bytes, pos);
    if (length < 2) return std::nullopt;
    // Every marker from 0xC0 to 0xCF counts as a frame except these three.
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (length < 7 || pos + 7 > bytes.size()) return std::nullopt;
      // In a frame segment, a precision byte follows the length, then height at +3 and width at
      // +5. pos + 7 keeps both inside the bytes.
      return sized(ImageFormat::Jpeg, be16(bytes, pos + 5), be16(bytes, pos + 3));
    }
    // A segment of length 16 read at pos 4 moves pos to 20.
    pos += length;
  }
  return std::nullopt;
}

std::optional<ImageInfo> gif_header(std::span<const std::uint8_t> bytes) {
  // After the 6-byte signature come the width at 6 and the height at 8, little-endian.
  if (bytes.size() < 10) return std::nullopt;
  return sized(ImageFormat::Gif, le16(bytes, 6), le16(bytes, 8));
}

// The old 12-byte header holds 16-bit sizes; the later ones signed 32-bit sizes, a negative height
// meaning rows top to bottom.
std::optional<ImageInfo> bmp_header(std::span<const std::uint8_t> bytes) {
  // 26 bytes cover the 14-byte file header, the header size at 14, and the 32-bit width and height
  // at 18 and 22.
  if (bytes.size() < 26) return std::nullopt;
  if (le32(bytes, 14) == 12) return sized(ImageFormat::Bmp, le16(bytes, 18), le16(bytes, 20));
  const auto width = static_cast<std::int32_t>(le32(bytes, 18));
  const auto height = static_cast<std::int32_t>(le32(bytes, 22));
  if (width <= 0) return std::nullopt;
  // A height of -480 gives 480 rows. Negating in 64 bits keeps INT32_MIN from overflowing.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  return sized(ImageFormat::Bmp, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows));
}

// libwebp parses the header and gives the size.
std::optional<ImageInfo> webp_header(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return std::nullopt;
  return sized(ImageFormat::WebP, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

}  // namespace

std::optional<ImageInfo> read_image_header(std::span<const std::uint8_t> bytes) {
  if (has_at(bytes, 0, "\x89PNG\r\n\x1a\n")) return png_header(bytes);
  if (has_at(bytes, 0, "\xff\xd8")) return jpeg_header(bytes);
  if (has_at(bytes, 0, "GIF87a") || has_at(bytes, 0, "GIF89a")) return gif_header(bytes);
  if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP")) return webp_header(bytes);
  if (has_at(bytes, 0, "BM")) return bmp_header(bytes);
  return std::nullopt;
}

}  // namespace vestrel
