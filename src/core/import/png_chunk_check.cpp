/*
 * Walks a PNG's chunks after the signature, stepping by each big-endian length, and accepts the
 * bytes only when an end chunk is reached with every earlier chunk whole; bytes that run out
 * before an end chunk are refused.
 */
#include "core/import/png_chunk_check.hpp"

#include <algorithm>
#include <string_view>

namespace vestrel {
namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkHeaderSize = 8;  // length and type
constexpr std::size_t kCheckValueSize = 4;
constexpr std::uint32_t kLargestChunk = 0x7FFFFFFF;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

bool png_chunks_fit(std::span<const std::uint8_t> bytes) {
  std::size_t pos = kSignatureSize;
  while (pos + kChunkHeaderSize <= bytes.size()) {
    const std::uint32_t length = be32(bytes, pos);
    if (length > kLargestChunk) return false;
    constexpr std::string_view kEnd = "IEND";
    // The decoder stops at the end chunk without reading its data or check value.
    if (std::equal(kEnd.begin(), kEnd.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      return true;
    }
    const std::size_t left = bytes.size() - pos - kChunkHeaderSize;
    // The data and check value must fit in what follows the header: a 13-byte chunk at offset 8
    // needs 17 bytes after its header, and pos then moves to 8 + 8 + 13 + 4 = 33.
    if (std::size_t{length} + kCheckValueSize > left) return false;
    pos += kChunkHeaderSize + length + kCheckValueSize;
  }
  return false;
}

}  // namespace vestrel
