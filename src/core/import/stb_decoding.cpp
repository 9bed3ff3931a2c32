#include "core/import/stb_decoding.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/import/jpeg_huffman_check.hpp"
#include "core/import/png_chunk_check.hpp"

namespace vestrel {
namespace {

// The largest single allocation stb may make in the decode running on this thread. stb grows a
// PNG's inflated data for as long as the compressed stream goes on (up to 4 GB), whatever size
// the header declares, so a 1 MB file declaring one pixel can take a gigabyte; each allocation
// is held to what the declared size can need.
thread_local std::size_t stb_allocation_limit = SIZE_MAX;

// Zero-filled: on a damaged file stb can read memory it never wrote (a JPEG scan that names a
// Huffman or quantisation table the file never defines reads that table), and the same file must
// decode the same way every time.
void* stb_malloc(std::size_t size) { return size <= stb_allocation_limit ? std::calloc(1, size) : nullptr; }
void* stb_realloc(void* block, std::size_t size) {
  return size <= stb_allocation_limit ? std::realloc(block, size) : nullptr;
}

}  // namespace
}  // namespace vestrel

#define STBI_MALLOC(size) vestrel::stb_malloc(size)
#define STBI_REALLOC(block, size) vestrel::stb_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
// stb keeps its own size limits (2^24 a side); the program's much lower limit is checked in
// image_file.cpp, on the size read from the header, before anything is decoded.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vestrel {

namespace {

// The most any one of stb's buffers needs for a picture of the declared size: 16 bytes a pixel
// (a PNG of 16-bit samples, its inflated data grown once by doubling) with room for JPEG's blocks
// at the borders, and twice the file (the gathered PNG image data, grown by doubling).
std::size_t allocation_limit(std::span<const std::uint8_t> bytes, const ImageInfo& declared) {
  constexpr std::uint64_t kBorder = 64, kBytesPerPixel = 16, kSlack = 1 << 20;
  return static_cast<std::size_t>(kBytesPerPixel * (declared.width + kBorder) * (declared.height + kBorder) +
                                  2 * std::uint64_t{bytes.size()} + kSlack);
}

class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t limit) { stb_allocation_limit = limit; }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
  ~AllocationLimit() { stb_allocation_limit = SIZE_MAX; }
};

}  // namespace

std::optional<Picture> stb_decode_rgba(std::span<const std::uint8_t> bytes, const ImageInfo& declared) {
  if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;  // what stb takes as JPEG
  if (jpeg && !jpeg_huffman_tables_fit(bytes)) return std::nullopt;
  constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool png = bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
  if (png && !png_chunks_fit(bytes)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  const AllocationLimit limit(allocation_limit(bytes, declared));
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!pixels) return std::nullopt;
  if (width <= 0 || height <= 0) {
    stbi_image_free(pixels);
    return std::nullopt;
  }
  return Picture::adopt(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels,
                        [](void* p) { stbi_image_free(p); });
}

}  // namespace vestrel
