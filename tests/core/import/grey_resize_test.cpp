/*
 * Checks that shrink_grey, the integer downscaler, stays within one grey level of resize_grey, the
 * float filter, for every pixel over many source and target sizes and four kinds of content. When
 * a target side is larger than the source side, shrink_grey's pixels must equal resize_grey's
 * exactly. Test images come from image_of, which fills each pixel from a function of its position.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/import/picture.hpp"
#include "core/import/qr_texts.hpp"

namespace vestrel {
namespace {

// Pixels are stored row by row and filled in that order, which matters for the noise content: its
// generator is shared, so the call order decides the image. The size_t casts keep width * height
// from overflowing 32 bits; pixel (2, 1) of a 5-wide image lands at 1 * 5 + 2 = 7.
GreyImage image_of(std::uint32_t width, std::uint32_t height, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel) {
  GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) image.pixels[std::size_t{y} * width + x] = pixel(x, y);
  }
  return image;
}

// The largest difference between the integer shrink and stb's float resize, over every pixel.
int largest_difference(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
  // The size checks use EXPECT rather than ASSERT, so the loop below compares only up to the
  // shorter vector's length.
  const GreyImage fast = shrink_grey(image, width, height);
  const GreyImage reference = resize_grey(image, width, height);
  EXPECT_EQ(fast.width, width);
  EXPECT_EQ(fast.height, height);
  EXPECT_EQ(fast.pixels.size(), reference.pixels.size());
  int largest = 0;
  for (std::size_t i = 0; i < std::min(fast.pixels.size(), reference.pixels.size()); ++i) {
    // Widening to int before subtracting keeps the difference signed, so 0 against 255 counts as
    // 255.
    largest = std::max(largest, std::abs(int{fast.pixels[i]} - int{reference.pixels[i]}));
  }
  return largest;
}

TEST(GreyShrink, WithinOneGreyLevelOfTheFloatFilter) {
  // A fixed seed makes every run produce the same noise and the same random sizes.
  std::mt19937 random(20261214);
  const auto noise = [&](std::uint32_t, std::uint32_t) { return static_cast<std::uint8_t>(random()); };
  // The checkerboard flips between 0 and 255 at every pixel, and the bars are 3 pixels wide, with
  // x from 0 to 2 black and 3 to 5 white.
  const auto checker = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t { return ((x ^ y) & 1) ? 255 : 0; };
  const auto bars = [](std::uint32_t x, std::uint32_t) -> std::uint8_t { return (x / 3) % 2 ? 255 : 0; };
  const auto white = [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 255; };
  const std::vector<std::function<std::uint8_t(std::uint32_t, std::uint32_t)>> contents = {noise, checker, bars, white};

  struct Case {
    std::uint32_t width, height, to_width, to_height;
  };
  std::vector<Case> cases = {
      {2, 2, 1, 1},     {1, 1, 1, 1},     {1, 9, 1, 4},       {9, 1, 4, 1},       {3, 3, 1, 1},
      {4, 4, 2, 2},     {5, 7, 2, 3},     {33, 33, 26, 26},   {97, 89, 48, 44},   {96, 88, 48, 44},
      {64, 64, 64, 64}, {200, 3, 7, 1},   {255, 17, 127, 8},  {2401, 3, 1200, 1}, {3, 2401, 1, 1200},
      {301, 1, 1, 1},   {640, 360, 320, 180}, {1000, 5, 3, 2},    {1999, 3, 1, 1},    {5, 1999, 2, 7},
  };
  for (const std::uint32_t side : {4801u, 3001u}) {  // the retry's own sizes, one side at a time
    const auto half = *qr_retry_size(side, 4);
    cases.push_back({side, 4, half.width, half.height});
  }
  for (int i = 0; i < 40; ++i) {
    // The value is random() % limit plus 1, in 1..limit, so a target side is never zero and never
    // larger than the source.
    const auto below = [&](std::uint32_t limit) { return static_cast<std::uint32_t>(1 + random() % limit); };
    const std::uint32_t width = below(300), height = below(300);
    cases.push_back({width, height, below(width), below(height)});
    // Halving is added only when both sides exceed 1, since halving a side of 1 gives 0.
    if (width > 1 && height > 1) cases.push_back({width, height, width / 2, height / 2});
  }
  for (const auto& c : cases) {
    for (const auto& content : contents) {
      const auto image = image_of(c.width, c.height, content);
      EXPECT_LE(largest_difference(image, c.to_width, c.to_height), 1)
          << c.width << "x" << c.height << " to " << c.to_width << "x" << c.to_height;
    }
  }
}

TEST(GreyShrink, OtherSizesGoToTheFloatFilter) {
  // 40 * x + y is at most 40 * 4 + 3 = 163 on this 5 x 4 image, so it fits a byte and every pixel
  // differs.
  const auto image = image_of(5, 4, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(40 * x + y); });
  for (const auto& [width, height] : {std::pair{6u, 4u}, std::pair{5u, 9u}, std::pair{10u, 8u}}) {
    EXPECT_EQ(shrink_grey(image, width, height).pixels, resize_grey(image, width, height).pixels);
  }
}

}  // namespace
}  // namespace vestrel
