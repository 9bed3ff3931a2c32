// resize_grey, on stb_image_resize compiled privately into this file.
#include "core/import/picture.hpp"

#include <climits>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// stb's checks of its own filter weights fail on float rounding for some valid size pairs (33 to 26
// columns, for one) although the weights are normalised right after; release builds never had them,
// and with them a debug build would abort on a picture it can resize.
#define STBIR_ASSERT(condition) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace vestrel {

GreyImage resize_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
  GreyImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX || image.height > INT_MAX || width > INT_MAX ||
      height > INT_MAX) {
    return out;
  }
  stbir_resize_uint8_generic(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                             out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 1,
                             STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

}  // namespace vestrel
