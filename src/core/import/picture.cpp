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

GreyImage to_grey(const Picture& picture) {
  GreyImage grey{picture.width(), picture.height(), {}};
  const auto rgba = picture.rgba();
  grey.pixels.resize(rgba.size() / 4);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    const std::uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
    // Luma and compositing are both linear, so compositing the luma equals the luma of the
    // composited colour (up to rounding).
    const std::uint32_t luma = (306 * r + 601 * g + 117 * b + 512) >> 10;
    grey.pixels[i] = static_cast<std::uint8_t>((luma * a + 255 * (255 - a) + 127) / 255);
  }
  return grey;
}

}  // namespace vestrel
