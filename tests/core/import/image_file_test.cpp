#include "core/import/image_file.hpp"

#include <gtest/gtest.h>

#include "core/import/zxing_qr_reader.hpp"
#include "support/import_fixtures/canvas.hpp"
#include "support/import_fixtures/image_writers.hpp"

namespace vestrel {
namespace {

using namespace fixtures;

const std::string kLink = "otpauth://totp/Acme:alice?secret=MFRGG";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ImageFile, EveryFormatFromItsContent) {
  Canvas canvas(260, 240);
  canvas.fill_rect(0, 0, 260, 20, Rgba{200, 30, 30, 255});
  canvas.draw_qr(kLink, 40, 40, 5);
  const std::vector<std::pair<ImageFormat, std::vector<std::uint8_t>>> files = {
      {ImageFormat::Png, write_png(canvas)}, {ImageFormat::Jpeg, write_jpeg(canvas)},
      {ImageFormat::Gif, write_gif(canvas)}, {ImageFormat::WebP, write_webp(canvas)},
      {ImageFormat::Bmp, write_bmp(canvas)},
  };
  for (const auto& [format, file] : files) {
    const auto info = read_image_header(file);
    ASSERT_TRUE(info) << int(format);
    EXPECT_EQ(info->format, format);
    EXPECT_EQ(info->width, 260u);
    EXPECT_EQ(info->height, 240u);
    const auto picture = decode_image_file(file);
    ASSERT_TRUE(picture.has_value()) << int(format);
    EXPECT_EQ(picture->width(), 260u);
    EXPECT_EQ(picture->height(), 240u);
    EXPECT_EQ(qr_texts_in_image_file(file).value(), (std::vector<std::string>{kLink})) << int(format);
  }
}

TEST(ImageFile, TransparentPngIsReadOverWhite) {
  Canvas canvas(300, 300, kClear);
  canvas.draw_qr(kLink, 50, 50, 6, kBlack, std::nullopt);
  EXPECT_EQ(qr_texts_in_image_file(write_png(canvas)).value(), (std::vector<std::string>{kLink}));
}

TEST(ImageFile, NotAnImage) {
  const auto png = write_png(Canvas(20, 20));
  const std::vector<std::vector<std::uint8_t>> files = {
      {},
      bytes_of(kLink),
      std::vector<std::uint8_t>(png.begin(), png.begin() + 40),  // truncated
      bytes_of("BM not really a bitmap"),
      bytes_of("RIFF\x10\0\0\0WEBPVP8 junk"),
      bytes_of("GIF89a"),
      // A TGA header: a format the decoder knows of but this program does not take.
      std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, 1, 2, 3, 4},
  };
  for (const auto& file : files) {
    EXPECT_EQ(decode_image_file(file).error(), ImageFileError::NotAnImage) << file.size();
    EXPECT_EQ(qr_texts_in_image_file(file).error(), ImageFileError::NotAnImage) << file.size();
  }
}

// Sizes are judged from the header alone: the header-only files below either stop at the size check
// (TooLarge) or pass it and then fail to decode (NotAnImage).
TEST(ImageFile, SizeLimitsBeforeDecoding) {
  struct Case {
    std::uint32_t width, height;
    ImageFileError error;
  };
  const std::vector<Case> cases = {
      {16384, 1, ImageFileError::NotAnImage},     {16385, 1, ImageFileError::TooLarge},
      {1, 16385, ImageFileError::TooLarge},       {10000, 10000, ImageFileError::NotAnImage},
      {10001, 10000, ImageFileError::TooLarge},   {16384, 16384, ImageFileError::TooLarge},
      {1u << 20, 1u << 20, ImageFileError::TooLarge},
  };
  for (const auto& c : cases) {
    const auto file = png_header_only(c.width, c.height);
    EXPECT_EQ(decode_image_file(file).error(), c.error) << c.width << "x" << c.height;
  }
  // Too large to decode reads as a picture without a code.
  const auto texts = qr_texts_in_image_file(png_header_only(16385, 16));
  ASSERT_TRUE(texts.has_value());
  EXPECT_TRUE(texts->empty());
}

}  // namespace
}  // namespace vestrel
