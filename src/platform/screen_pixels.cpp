// The pixel arithmetic of screen captures, apart from the display connection so tests reach it.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/screen_capture.hpp"

namespace vestrel {
namespace {

// A colour channel: its mask, the mask's lowest set bit, and the channel's largest value once
// shifted down.
struct Channel {
  std::uint32_t mask;
  int shift;
  std::uint32_t max;
};

// Accepts only a nonzero mask whose set bits form one run: 0xf800 gives shift 11 and max 31, while
// 0x0f0f gives 0xf0f and is refused.
std::optional<Channel> channel_of(std::uint32_t mask) {
  if (mask == 0) return std::nullopt;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  // Capping max at 0xffff keeps value * 255 in level within 32 bits.
  if ((max & (max + 1)) != 0 || max > 0xffff) return std::nullopt;  // not one contiguous run
  return Channel{mask, shift, max};
}

std::uint8_t level(std::uint32_t pixel, const Channel& channel) {
  const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
  if (channel.max == 255) return static_cast<std::uint8_t>(value);
  // Rounds to the nearest of 0..255: in a 5-bit channel, 16 gives (4080 + 15) / 31 = 132 and 31
  // gives 255.
  return static_cast<std::uint8_t>((value * 255 + channel.max / 2) / channel.max);
}

std::uint32_t read_pixel(const std::uint8_t* p, std::uint32_t bytes, bool msb_first) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < bytes; ++i) {
    // With msb_first the first byte is the most significant: bytes 11 22 33 give 0x112233, and
    // otherwise 0x332211.
    const std::uint32_t byte = p[msb_first ? i : bytes - 1 - i];
    value = (value << 8) | byte;
  }
  return value;
}

// The usual 24-bit TrueColor layout (bytes blue, green, red, unused) to RGBA, a whole pixel at a
// time so the loop vectorises: a capture is tens of megabytes.
void bgrx_to_rgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  for (std::uint32_t x = 0; x < count; ++x) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, src + std::size_t{x} * 4, 4);
    std::uint32_t out = 0;
    // Little-endian hosts load the bytes B, G, R, X as the word X R G B, so blue and red swap
    // places and the top byte becomes 255, storing R, G, B, 255; the other branch does the same
    // for the reversed word.
    if constexpr (std::endian::native == std::endian::little) {
      out = 0xff000000u | ((pixel & 0xffu) << 16) | (pixel & 0xff00u) | ((pixel >> 16) & 0xffu);
    } else {
      out = 0x000000ffu | ((pixel & 0xff00u) << 16) | (pixel & 0xff0000u) | ((pixel >> 16) & 0xff00u);
    }
    std::memcpy(dst + std::size_t{x} * 4, &out, 4);
  }
}

}  // namespace

std::optional<ScreenArea> clamp_to_screen(const ScreenArea& area, std::uint32_t screen_width,
                                          std::uint32_t screen_height) {
  // Computed in 64 bits so that x + width cannot overflow: {-10, 5, 100, 50} on an 80 x 40 screen
  // gives {0, 5, 80, 35}.
  const std::int64_t left = std::max<std::int64_t>(area.x, 0);
  const std::int64_t top = std::max<std::int64_t>(area.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{area.x} + area.width, screen_width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{area.y} + area.height, screen_height);
  if (right <= left || bottom <= top) return std::nullopt;
  return ScreenArea{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

bool convert_to_rgba(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t rows,
                     const PixelLayout& layout, std::uint8_t* out) {
  const std::uint32_t bytes = layout.bits_per_pixel / 8;
  // Only 16, 24 and 32 bits per pixel pass.
  if (layout.bits_per_pixel % 8 != 0 || bytes < 2 || bytes > 4) return false;
  const auto red = channel_of(layout.red_mask);
  const auto green = channel_of(layout.green_mask);
  const auto blue = channel_of(layout.blue_mask);
  if (!red || !green || !blue) return false;
  // Every check comes before the first write, so a false return leaves out untouched; a row's
  // pixels must fit within its stride so rows do not overlap.
  if (std::uint64_t{width} * bytes > layout.row_bytes) return false;
  // The last row needs only its pixels, not its padding: width 100 at 4 bytes, row_bytes 416 and 3
  // rows need 832 + 400 = 1232 bytes.
  if (rows != 0 && std::uint64_t{layout.row_bytes} * (rows - 1) + std::uint64_t{width} * bytes > size) return false;

  std::uint8_t* dst = out;
  // The default masks with LSB-first 32-bit pixels take the whole-pixel path.
  const bool bgrx = bytes == 4 && !layout.msb_first && layout.red_mask == 0xff0000 &&
                    layout.green_mask == 0x00ff00 && layout.blue_mask == 0x0000ff;
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* src = data + std::size_t{layout.row_bytes} * y;
    if (bgrx) {
      bgrx_to_rgba(src, dst, width);
      dst += std::size_t{width} * 4;
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x, src += bytes, dst += 4) {
      const std::uint32_t pixel = read_pixel(src, bytes, layout.msb_first);
      dst[0] = level(pixel, *red);
      dst[1] = level(pixel, *green);
      dst[2] = level(pixel, *blue);
      dst[3] = 255;
    }
  }
  return true;
}

}  // namespace vestrel
