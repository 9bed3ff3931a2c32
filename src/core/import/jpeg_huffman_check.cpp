#include "core/import/jpeg_huffman_check.hpp"

namespace vestrel {
namespace {

constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool is_restart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The tables of one segment, read as the decoder reads them: table after table while the declared
// length lasts, bytes past the end of the file reading as 0.
bool segment_tables_fit(std::span<const std::uint8_t> bytes, std::size_t pos, long length) {
  const auto byte_at = [&](std::size_t at) -> unsigned { return at < bytes.size() ? bytes[at] : 0; };
  while (length > 0) {
    const unsigned kind = byte_at(pos);
    if ((kind >> 4) > 1 || (kind & 15) > 3) return true;  // the decoder stops at this header
    unsigned codes = 0;
    for (std::size_t i = 1; i <= 16; ++i) codes += byte_at(pos + i);
    if (codes > 256) return false;
    pos += 17 + codes;
    length -= static_cast<long>(17 + codes);
  }
  return true;
}

}  // namespace

bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 2;  // after the start-of-image marker
  while (pos < bytes.size()) {
    if (bytes[pos] != 0xFF) {  // padding, or scan data
      ++pos;
      continue;
    }
    std::size_t at = pos + 1;
    while (at < bytes.size() && bytes[at] == 0xFF) ++at;  // fill bytes
    if (at >= bytes.size()) break;
    const std::uint8_t marker = bytes[at];
    pos = at + 1;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || is_restart(marker)) continue;
    if (marker == kEndOfImage) break;
    if (pos + 2 > bytes.size()) break;
    const long length = (long{bytes[pos]} << 8) | bytes[pos + 1];
    if (marker == kDefineHuffmanTables && !segment_tables_fit(bytes, pos + 2, length - 2)) return false;
    if (length < 2) continue;  // the decoder refuses it; keep looking byte by byte
    pos += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace vestrel
