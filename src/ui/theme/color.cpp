/*
 * Implements the premultiplied colour arithmetic. Fading scales every byte, alpha included. Mixing
 * blends the stored bytes and premultiplies the result. The draw-colour pair converts between
 * premultiplied storage and the renderer's straight 0xAABBGGRR. The byte helpers clamp every float
 * result into 0..255 before narrowing.
 */
#include "ui/theme/color.hpp"

#include <algorithm>
#include <cmath>

namespace vestrel::ui {
namespace {

std::uint8_t clamp_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

std::uint8_t fade_byte(std::uint8_t v, float f) {
  const float scaled = static_cast<float>(v) * f + 0.5f;
  // Zero and negative products return 0 here; e.g. 200 * -1 + 0.5 = -199.5 gives 0.
  if (!(scaled > 0.0f)) return 0;  // also NaN
  return clamp_byte(std::trunc(scaled));
}

std::uint8_t mix_byte(std::uint8_t a, std::uint8_t b, float t) {
  const float fa = static_cast<float>(a);
  return clamp_byte(std::round(fa + (static_cast<float>(b) - fa) * t));
}

std::uint8_t unpremultiply_channel(std::uint8_t c, std::uint8_t a) {
  // Rounds c * 255 / a to the nearest integer by adding a / 2 before dividing, and caps the result
  // at 255 for bytes where c exceeds a; e.g. c = 64, a = 128 gives (16320 + 64) / 128 = 128. The
  // caller has already returned for a = 0.
  return static_cast<std::uint8_t>(std::min(255u, (unsigned{c} * 255 + a / 2) / a));
}

}  // namespace

Color fade(Color c, float f) {
  return {fade_byte(c.r, f), fade_byte(c.g, f), fade_byte(c.b, f), fade_byte(c.a, f)};
}

Color mix_colors(Color a, Color b, float t) {
  t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  const Color m{mix_byte(a.r, b.r, t), mix_byte(a.g, b.g, t), mix_byte(a.b, b.b, t), mix_byte(a.a, b.a, t)};
  if (m.a == 0) return kTransparent;
  if (m.a == 255) return m;
  return {premultiply_channel(m.r, m.a), premultiply_channel(m.g, m.a), premultiply_channel(m.b, m.a), m.a};
}

std::uint32_t to_draw_color(Color c) {
  if (c.a == 0) return 0;
  const std::uint32_t r = unpremultiply_channel(c.r, c.a);
  const std::uint32_t g = unpremultiply_channel(c.g, c.a);
  const std::uint32_t b = unpremultiply_channel(c.b, c.a);
  return (std::uint32_t{c.a} << 24) | (b << 16) | (g << 8) | r;
}

Color from_draw_color(std::uint32_t straight) {
  const auto a = static_cast<std::uint8_t>(straight >> 24);
  return {premultiply_channel(static_cast<std::uint8_t>(straight), a),
          premultiply_channel(static_cast<std::uint8_t>(straight >> 8), a),
          premultiply_channel(static_cast<std::uint8_t>(straight >> 16), a), a};
}

}  // namespace vestrel::ui
