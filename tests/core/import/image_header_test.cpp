/*
 * Checks that read_image_header gets width, height and bits per sample from only the first bytes
 * of BMP, JPEG, GIF and PNG files. It must give nothing for input that is cut short, has a zero or
 * negative size, has its segments or chunks in the wrong order, or is not an image. The headers
 * are assembled from raw pieces by the helpers bytes and le32.
 */
#include "core/import/image_header.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

// Pieces are string_views, so any zero bytes inside the sv literals are kept. A plain char literal
// would stop at its first zero byte.
std::vector<std::uint8_t> bytes(std::initializer_list<std::string_view> pieces) {
  std::vector<std::uint8_t> out;
  for (auto piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Writes the value little-endian, low byte first. A negative value keeps its two's complement
// bits, so -480 becomes 0xFFFFFE20, written as 20 FE FF FF.
std::string le32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

TEST(ImageHeader, SizesFromEachHeaderKind) {
  using namespace std::string_view_literals;
  // "BM" and 12 zero bytes make the 14-byte file header, and the info header's own size (40 or 12)
  // follows it.
  const std::string bmp_file_header = "BM" + std::string(12, '\0');
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    int bits_per_sample = 8;
  };
  // A negative BMP height means rows run top down and is reported by its magnitude. INT32_MIN
  // therefore gives 0x80000000, which fits only as unsigned.
  const std::vector<Case> cases = {
      {"bmp, rows bottom up", bytes({bmp_file_header, le32(40), le32(640), le32(480)}), std::pair{640u, 480u}},
      {"bmp, rows top down", bytes({bmp_file_header, le32(40), le32(640), le32(-480)}), std::pair{640u, 480u}},
      {"bmp, old header", bytes({bmp_file_header, le32(12), "\x80\x02\xE0\x01"sv, "xxxx"sv}), std::pair{640u, 480u}},
      {"bmp, negative width", bytes({bmp_file_header, le32(40), le32(-640), le32(480)}), std::nullopt},
      {"bmp, cut short", bytes({bmp_file_header, le32(40), le32(640)}), std::nullopt},
      {"bmp, most negative height", bytes({bmp_file_header, le32(40), le32(1), le32(INT32_MIN)}),
       std::pair{1u, 0x80000000u}},
      // SOI, APP0 of 4 bytes, fill bytes, then SOF2 (progressive) with height 0x0102 and width 0x0304.
      {"jpeg", bytes({"\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xFF\xFF\xC2\x00\x0B\x08\x01\x02\x03\x04\x01"sv}),
       std::pair{0x0304u, 0x0102u}},
      {"jpeg, scan before frame", bytes({"\xFF\xD8\xFF\xDA\x00\x08"sv}), std::nullopt},
      {"jpeg, Huffman table is not a frame", bytes({"\xFF\xD8\xFF\xC4\x00\x07\x08\x01\x02\x03\x04"sv}), std::nullopt},
      {"jpeg, length below 2", bytes({"\xFF\xD8\xFF\xE0\x00\x01"sv}), std::nullopt},
      {"jpeg, zero height", bytes({"\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x00\x03\x04\x01"sv}), std::nullopt},
      {"jpeg, cut inside the frame", bytes({"\xFF\xD8\xFF\xC0\x00\x0B\x08\x01"sv}), std::nullopt},
      {"gif", bytes({"GIF87a\x80\x02\xE0\x01"sv}), std::pair{640u, 480u}},
      {"gif, zero width", bytes({"GIF89a\x00\x00\xE0\x01"sv}), std::nullopt},
      {"png", bytes({"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x02\x80\x00\x00\x01\xE0\x08\x06"sv}),
       std::pair{640u, 480u}},
      {"png, 16 bits a sample", bytes({"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x02\x80\x00\x00\x01\xE0\x10"sv}),
       std::pair{640u, 480u}, 16},
      {"png, cut before the bit depth", bytes({"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x02\x80\x00\x00\x01\xE0"sv}),
       std::nullopt},
      {"png without IHDR first", bytes({"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIDAT\x00\x00\x02\x80\x00\x00\x01\xE0"sv}),
       std::nullopt},
      {"text", bytes({"otpauth://totp/x"sv}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto info = read_image_header(c.file);
    // Presence is asserted first, so *c.size is dereferenced only when a size is expected.
    ASSERT_EQ(info.has_value(), c.size.has_value()) << c.name;
    if (info) {
      EXPECT_EQ(std::pair(info->width, info->height), *c.size) << c.name;
      EXPECT_EQ(info->bits_per_sample, c.bits_per_sample) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestrel
