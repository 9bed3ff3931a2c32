#include "core/import/image_file.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/import/zxing_qr_reader.hpp"
#include "support/import_fixtures/canvas.hpp"
#include "support/import_fixtures/image_writers.hpp"

namespace vestrel {
namespace {

using namespace test_support;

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

// libwebp's own animation decoder's first frame, for comparison.
std::vector<std::uint8_t> first_frame_by_libwebp(const std::vector<std::uint8_t>& file) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return {};
  options.color_mode = MODE_RGBA;
  const WebPData data{file.data(), file.size()};
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                                   WebPAnimDecoderDelete);
  WebPAnimInfo info;
  std::uint8_t* pixels = nullptr;
  int timestamp = 0;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      !WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
    return {};
  }
  return {pixels, pixels + std::size_t{info.canvas_width} * info.canvas_height * 4};
}

TEST(ImageFile, AnimatedWebPGivesItsFirstFrame) {
  const std::string other = "otpauth://totp/Other:bob?secret=MFRGI";
  Canvas first(250, 250);
  first.draw_qr(kLink, 30, 30, 5);
  Canvas clear(250, 250, kClear);  // transparent around the code: a lossy frame gets an alpha chunk
  clear.draw_qr(kLink, 30, 30, 5, kBlack, std::nullopt);
  Canvas second(320, 300);
  second.draw_qr(other, 40, 40, 5);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"lossless first frame inside the canvas", write_animated_webp(320, 300, {{&first, 40, 20}, {&second}})},
      {"lossy first frame with transparency", write_animated_webp(320, 300, {{&clear, 70, 50, true}, {&second}})},
      {"a single frame", write_animated_webp(320, 300, {{&first}})},
  };
  for (const auto& c : cases) {
    const auto info = read_image_header(c.file);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->format, ImageFormat::WebP) << c.name;
    const auto picture = decode_image_file(c.file);
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->width(), 320u) << c.name;
    EXPECT_EQ(picture->height(), 300u) << c.name;
    const std::vector<std::uint8_t> pixels(picture->rgba().begin(), picture->rgba().end());
    EXPECT_EQ(pixels, first_frame_by_libwebp(c.file)) << c.name;
    EXPECT_EQ(qr_texts_in_image_file(c.file).value(), (std::vector<std::string>{kLink})) << c.name;
  }
  // Cut short inside its first frame, it is a damaged file.
  auto cut = cases.front().file;
  cut.resize(cut.size() / 3);
  EXPECT_EQ(qr_texts_in_image_file(cut).error(), ImageFileError::NotAnImage);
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
    std::uint8_t bit_depth;
    ImageFileError error;
  };
  const std::vector<Case> cases = {
      {16384, 1, 8, ImageFileError::NotAnImage},      {16385, 1, 8, ImageFileError::TooLarge},
      {1, 16385, 8, ImageFileError::TooLarge},        {7680, 4320, 8, ImageFileError::NotAnImage},  // an 8K screen
      {8000, 5000, 8, ImageFileError::NotAnImage},    {8001, 5000, 8, ImageFileError::TooLarge},
      {10000, 10000, 8, ImageFileError::TooLarge},    {16384, 16384, 8, ImageFileError::TooLarge},
      {1u << 20, 1u << 20, 8, ImageFileError::TooLarge},
      // 16 bits a sample: half the pixels.
      {5000, 4000, 16, ImageFileError::NotAnImage},   {5001, 4000, 16, ImageFileError::TooLarge},
      {7680, 4320, 16, ImageFileError::TooLarge},     {5000, 4000, 4, ImageFileError::NotAnImage},
  };
  for (const auto& c : cases) {
    const auto file = png_header_only(c.width, c.height, c.bit_depth);
    EXPECT_EQ(decode_image_file(file).error(), c.error) << c.width << "x" << c.height << " " << int(c.bit_depth);
  }
  // Too large to decode reads as a picture without a code.
  const auto texts = qr_texts_in_image_file(png_header_only(16385, 16));
  ASSERT_TRUE(texts.has_value());
  EXPECT_TRUE(texts->empty());
}

// A damaged JPEG whose scan uses Huffman tables the file never defines: the decoder reads those
// tables as they lie in memory, so the outcome must not depend on what the heap held before.
TEST(ImageFile, ADamagedFileDecodesTheSameWhateverTheHeapHeld) {
  auto jpeg = write_jpeg(Canvas(24, 24));
  const std::uint8_t start_of_scan[] = {0xFF, 0xDA};
  const auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(start_of_scan), std::end(start_of_scan));
  ASSERT_NE(scan, jpeg.end());
  const std::size_t components = scan[4];
  for (std::size_t i = 0; i < components; ++i) scan[6 + 2 * i] = 0x33;  // DC and AC table 3

  const auto outcome_with_heap_filled = [&](int fill) {
    mallopt(M_PERTURB, fill);
    const auto decoded = decode_image_file(jpeg);
    mallopt(M_PERTURB, 0);
    if (!decoded) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(decoded->rgba().begin(), decoded->rgba().end());
  };
  EXPECT_EQ(outcome_with_heap_filled(0x01), outcome_with_heap_filled(0xFE));
}

// Small files that declare huge pictures or huge chunks are refused before the decoder allocates
// for them, with the outcomes of any other picture too large (no code found) or damaged file.
TEST(ImageFile, ImageBombs) {
  // 35 bytes: a GIF whose screen and one image are 16384 x 6103.
  const std::vector<std::uint8_t> gif = {
      'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0xD7, 0x17, 0x00, 0x00, 0x00,  // screen, no palette
      0x2C, 0, 0, 0, 0, 0x00, 0x40, 0xD7, 0x17, 0x00,                          // image descriptor
      0x02, 0x08, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x3B,  // data, end
  };
  ASSERT_EQ(gif.size(), 35u);
  ASSERT_EQ(read_image_header(gif)->width, 16384u);
  ASSERT_EQ(read_image_header(gif)->height, 6103u);

  // A 16-bit PNG declaring 10000 x 10000, with a few bytes of image data.
  auto wide = png_header_only(10000, 10000, 16);
  for (const auto& chunk : {png_chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}), png_chunk("IEND", {})}) {
    wide.insert(wide.end(), chunk.begin(), chunk.end());
  }

  // A real small PNG whose first image-data chunk declares almost 2 GB.
  auto long_chunk = write_png(Canvas(40, 40));
  const auto idat = std::search(long_chunk.begin(), long_chunk.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, long_chunk.end());
  const std::uint8_t huge[] = {0x7F, 0xFF, 0xFF, 0xF0};
  std::copy(std::begin(huge), std::end(huge), idat - 4);

  // A PNG declaring one pixel whose image data inflate to 8 MB (stb would keep going up to 4 GB);
  // with the 5 bytes one pixel needs, the same writer's file decodes.
  const auto one_pixel = decode_image_file(png_with_raw_data(1, 1, {0, 10, 20, 30, 255}));
  ASSERT_TRUE(one_pixel.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(one_pixel->rgba().begin(), one_pixel->rgba().end()),
            (std::vector<std::uint8_t>{10, 20, 30, 255}));
  const auto overlong = png_with_raw_data(1, 1, std::vector<std::uint8_t>(8 << 20, 0));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    ImageFileError error;
  };
  const std::vector<Case> cases = {
      {"GIF screen", gif, ImageFileError::TooLarge},
      {"image data inflating far past the declared size", overlong, ImageFileError::NotAnImage},
      {"16-bit PNG", wide, ImageFileError::TooLarge},
      {"chunk longer than the file", long_chunk, ImageFileError::NotAnImage},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(c.file);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error(), c.error) << c.name;
    const auto texts = qr_texts_in_image_file(c.file);
    if (c.error == ImageFileError::TooLarge) {
      ASSERT_TRUE(texts.has_value()) << c.name;
      EXPECT_TRUE(texts->empty()) << c.name;
    } else {
      EXPECT_EQ(texts.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestrel
