#pragma once
// Decoded pictures (8-bit RGBA, rows top to bottom, no padding) and the 8-bit grey images that QR
// detection works on.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vestrel {

class Picture {
 public:
  // The first width × height × 4 bytes of `rgba`; none when that size overflows or exceeds the
  // bytes given.
  static std::optional<Picture> from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

  // Takes over a decoder's buffer of width × height × 4 bytes, released with `release`.
  static Picture adopt(std::uint32_t width, std::uint32_t height, std::uint8_t* rgba, void (*release)(void*));

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Empty for a moved-from picture.
  std::span<const std::uint8_t> rgba() const {
    return pixels_ ? std::span(pixels_.get(), std::size_t{width_} * height_ * 4) : std::span<const std::uint8_t>{};
  }

 private:
  Picture(std::uint32_t width, std::uint32_t height, std::shared_ptr<const std::uint8_t> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  std::uint32_t width_;
  std::uint32_t height_;
  std::shared_ptr<const std::uint8_t> pixels_;
};

struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height bytes
};

// Luma (ITU-R BT.601 weights) of the picture composited over white: transparent pixels read as white
// paper, so a code drawn on a transparent background keeps its contrast.
GreyImage to_grey(const Picture& picture);

// Resized with a triangle (linear) filter; both sizes at least 1.
GreyImage resize_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height);

// The same filter in integer arithmetic, for sizes no larger than the image's (any other size goes
// to resize_grey): each pixel within one grey level of resize_grey's, several times faster.
GreyImage shrink_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace vestrel
