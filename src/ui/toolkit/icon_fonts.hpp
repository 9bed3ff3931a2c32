#pragma once
// The Phosphor icon fonts (npm @phosphor-icons/web 2.1.2), compiled into the program at build
// time; their glyphs sit at private-use code points.
#include <span>

namespace vestrel {

std::span<const unsigned char> kPhosphorRegular();  // src/regular/Phosphor.ttf, 488,636 bytes
std::span<const unsigned char> kPhosphorFill();     // src/fill/Phosphor-Fill.ttf, 449,252 bytes

}  // namespace vestrel

namespace vestrel::ui {

// Every icon glyph the window draws; only these are baked into the font atlas.
inline constexpr char32_t kIconCodePoints[] = {
    0xE058, 0xE094, 0xE136, 0xE13A, 0xE182, 0xE184, 0xE198, 0xE1B0, 0xE1B6,
    0xE1CA, 0xE20C, 0xE220, 0xE224, 0xE272, 0xE2CA, 0xE2FA, 0xE2FE, 0xE30C,
    0xE32E, 0xE3B4, 0xE3D4, 0xE3E6, 0xE40C, 0xE46A, 0xE4A6, 0xE4E2, 0xE4F6,
};

}  // namespace vestrel::ui
