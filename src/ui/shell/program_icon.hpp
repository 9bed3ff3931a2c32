#pragma once
// The program's own icon, rendered from data/icons/vestrel.svg at build time and compiled in as
// PNG files (decode_image_file reads them): 256 x 256 for the window, 32 x 32 for the tray.
#include <span>

namespace vestrel {
std::span<const unsigned char> kVestrelIcon256();
std::span<const unsigned char> kVestrelIcon32();
}  // namespace vestrel
