#include "core/import/picture.hpp"

namespace vestrel {

std::optional<Picture> Picture::from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  std::size_t needed = 0;
  if (__builtin_mul_overflow(std::size_t{width}, std::size_t{height}, &needed) ||
      __builtin_mul_overflow(needed, std::size_t{4}, &needed) || needed > rgba.size()) {
    return std::nullopt;
  }
  rgba.resize(needed);
  auto owner = std::make_shared<std::vector<std::uint8_t>>(std::move(rgba));
  const std::uint8_t* data = owner->data();
  return Picture(width, height, std::shared_ptr<const std::uint8_t>(std::move(owner), data));
}

Picture Picture::adopt(std::uint32_t width, std::uint32_t height, std::uint8_t* rgba, void (*release)(void*)) {
  return Picture(width, height, std::shared_ptr<const std::uint8_t>(rgba, [release](const std::uint8_t* p) {
                   release(const_cast<std::uint8_t*>(p));
                 }));
}

namespace {

// The conversion runs through every pixel of a screen capture before detection, and is worth a
// version for AVX2 machines (chosen once, when the program loads). ThreadSanitizer's runtime is not
// ready when the loader runs the chooser, so that build keeps the one version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define VESTREL_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define VESTREL_AVX2_CLONE
#endif

VESTREL_AVX2_CLONE void rgba_to_grey(const std::uint8_t* rgba, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], alpha = rgba[4 * i + 3];
    const std::uint32_t luma = (306 * r + 601 * g + 117 * b + 512) >> 10;
    // Luma and compositing are both linear, so compositing the luma equals the luma of the
    // composited colour (up to rounding). The shifts divide by 255, exactly below 65535, without
    // a branch, so the loop vectorises.
    const std::uint32_t over_white = luma * alpha + 255 * (255 - alpha) + 127;
    out[i] = static_cast<std::uint8_t>((over_white + 1 + (over_white >> 8)) >> 8);
  }
}

}  // namespace

GreyImage to_grey(const Picture& picture) {
  const auto rgba_pixels = picture.rgba();
  if (rgba_pixels.empty()) return {};
  GreyImage grey{picture.width(), picture.height(), std::vector<std::uint8_t>(rgba_pixels.size() / 4)};
  rgba_to_grey(rgba_pixels.data(), grey.pixels.data(), grey.pixels.size());
  return grey;
}

}  // namespace vestrel
