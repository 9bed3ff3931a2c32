#pragma once
// Colours as the program's own drawing code holds them: four 8-bit channels with red, green and
// blue premultiplied by alpha. The toolkit's renderer blends straight alpha, so colours are
// converted only where they are handed to it (to_draw_color).
#include <cstdint>

namespace vestrel::ui {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  constexpr bool operator==(const Color&) const = default;
};

inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kTransparent{0, 0, 0, 0};

// Each stored byte times f, plus 0.5, truncated and clamped to 0..255 (alpha too, so a faded
// colour is translucent).
[[nodiscard]] Color fade(Color c, float f);

// The stored bytes blended at t (clamped to 0..1, rounded half away from zero), then stored
// premultiplied once more as if the blend were straight: alpha 0 gives transparent, alpha 255
// leaves the channels as they are.
[[nodiscard]] Color mix_colors(Color a, Color b, float t);

// The integer nearest to c * a / 255, exactly.
[[nodiscard]] constexpr std::uint8_t premultiply_channel(std::uint8_t c, std::uint8_t a) {
  const unsigned v = unsigned{c} * a + 128;
  return static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
}

// Straight-alpha 0xAABBGGRR as the renderer takes it; the inverse of from_draw_color for every
// premultiplied colour.
[[nodiscard]] std::uint32_t to_draw_color(Color c);
[[nodiscard]] Color from_draw_color(std::uint32_t straight);

}  // namespace vestrel::ui
