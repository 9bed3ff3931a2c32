#pragma once
// The program's own icon, rendered from data/icons/vestrel.svg at build time and compiled in:
// 256 x 256 for the window, 32 x 32 for the tray.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vestrel {
std::span<const unsigned char> kVestrelIcon256();
std::span<const unsigned char> kVestrelIcon32();
}  // namespace vestrel

namespace vestrel::ui {

struct RgbaImage {
  std::vector<std::uint8_t> pixels;  // width x height x 4
  int width = 0;
  int height = 0;
};

// Decodes a PNG to RGBA; none when it does not decode.
[[nodiscard]] std::optional<RgbaImage> decode_png_rgba(std::span<const unsigned char> png);

}  // namespace vestrel::ui
