/*
 * Tests the path from a Picture to QR texts. to_grey turns the picture into a GreyImage, a
 * QrSymbolReader returns the texts it finds, and decode_qr_texts keeps the distinct valid UTF-8
 * ones. It tries once more at half size when a large picture gave nothing usable. ScriptedReader
 * replaces the real reader to record the sizes asked for, and the last two tests draw codes on a
 * Canvas and use the default reader.
 */
#include "core/import/qr_texts.hpp"

#include <gtest/gtest.h>

#include "core/import/zxing_qr_reader.hpp"
#include "support/import_fixtures/canvas.hpp"

namespace vestrel {
namespace {

using test_support::Canvas;

// Opaque white RGBA. The optional returned by from_rgba is dereferenced, so the size must be one
// it accepts.
Picture blank_picture(std::uint32_t width, std::uint32_t height) {
  return *Picture::from_rgba(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255));
}

// A stand-in QR facility that records the sizes it is shown and answers from a table.
struct ScriptedReader {
  // Size of every grey image handed to the reader, in call order.
  std::vector<PictureSize> seen;
  std::function<std::vector<std::string>(PictureSize)> answer = [](PictureSize) { return std::vector<std::string>{}; };

  // The returned reader captures this, so the ScriptedReader must outlive it.
  QrSymbolReader reader() {
    return [this](const GreyImage& image) {
      seen.push_back({image.width, image.height});
      return answer({image.width, image.height});
    };
  }
};

TEST(QrTexts, RetrySizes) {
  struct Case {
    PictureSize picture;
    std::optional<PictureSize> retry;
  };
  // Halving rounds down, so 2401 x 1000 gives 1200 x 500. A picture with no side above 2400 gets
  // no retry.
  const std::vector<Case> cases = {
      {{2400, 1000}, std::nullopt},  {{1000, 2400}, std::nullopt}, {{2401, 1000}, PictureSize{1200, 500}},
      {{1000, 2401}, PictureSize{500, 1200}}, {{4801, 3001}, PictureSize{2400, 1500}},
      {{3840, 2160}, PictureSize{1920, 1080}}, {{2401, 1}, PictureSize{1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qr_retry_size(c.picture.width, c.picture.height), c.retry)
        << c.picture.width << "x" << c.picture.height;
  }
}

TEST(QrTexts, HalfSizeRetryOnlyForLargePicturesThatGaveNothing) {
  ScriptedReader small;
  // A width of exactly 2400 is not above the limit, so the reader is asked only once.
  EXPECT_TRUE(decode_qr_texts(blank_picture(2400, 1000), small.reader()).empty());
  EXPECT_EQ(small.seen, (std::vector<PictureSize>{{2400, 1000}}));

  ScriptedReader large;
  EXPECT_TRUE(decode_qr_texts(blank_picture(2401, 1000), large.reader()).empty());
  EXPECT_EQ(large.seen, (std::vector<PictureSize>{{2401, 1000}, {1200, 500}}));

  // A code only the half size reveals is found by the retry.
  ScriptedReader half_only;
  // Answers only at width 2400, the half of 4801, so the expected text can come only from the
  // retry.
  half_only.answer = [](PictureSize size) {
    return size.width == 2400 ? std::vector<std::string>{"found at half size"} : std::vector<std::string>{};
  };
  EXPECT_EQ(decode_qr_texts(blank_picture(4801, 3001), half_only.reader()),
            (std::vector<std::string>{"found at half size"}));
  EXPECT_EQ(half_only.seen, (std::vector<PictureSize>{{4801, 3001}, {2400, 1500}}));

  // One code read at full size: no retry, even if the half size would reveal more.
  ScriptedReader full;
  full.answer = [](PictureSize size) {
    return size.width == 2401 ? std::vector<std::string>{"full"} : std::vector<std::string>{"half"};
  };
  EXPECT_EQ(decode_qr_texts(blank_picture(2401, 10), full.reader()), (std::vector<std::string>{"full"}));
  EXPECT_EQ(full.seen.size(), 1u);

  // Unreadable data at full size count as nothing found.
  ScriptedReader invalid_first;
  invalid_first.answer = [](PictureSize size) {
    // The full-size text is dropped as unreadable, which counts as nothing found, so the half-size
    // retry runs and gives ok.
    return size.width == 2401 ? std::vector<std::string>{"\xFF"} : std::vector<std::string>{"ok"};
  };
  EXPECT_EQ(decode_qr_texts(blank_picture(2401, 10), invalid_first.reader()), (std::vector<std::string>{"ok"}));
}

TEST(QrTexts, DistinctValidUtf8TextsInReportedOrder) {
  ScriptedReader reader;
  reader.answer = [](PictureSize) {
    // The repeats of b and a are dropped after their first appearance and the second text is
    // dropped as not UTF-8. The empty text and the three-byte text are kept.
    return std::vector<std::string>{"b", "\xC3\x28", "a", "b", "", "\xE2\x82\xAC", "a"};
  };
  EXPECT_EQ(decode_all_qr_symbols(to_grey(blank_picture(5, 5)), reader.reader()),
            (std::vector<std::string>{"b", "a", "", "\xE2\x82\xAC"}));
}

TEST(QrTexts, GreyIsLumaOverWhite) {
  const auto picture = *Picture::from_rgba(
      5, 1, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 128, 255, 0, 0, 255, 10, 20, 30, 255});
  // Each pixel is blended over white by its alpha. Transparent black gives 255, and black at alpha
  // 128 gives 255 times 127/255, that is 127. Opaque red gives 76, and (10, 20, 30) gives 18.
  EXPECT_EQ(to_grey(picture).pixels, (std::vector<std::uint8_t>{255, 0, 127, 76, 18}));
}

TEST(QrTexts, PictureFromRgbaChecksTheSize) {
  EXPECT_FALSE(Picture::from_rgba(2, 2, std::vector<std::uint8_t>(15)));
  // The byte count would be about 2^66, more than 64 bits can hold, and the call is refused.
  EXPECT_FALSE(Picture::from_rgba(0xFFFFFFFF, 0xFFFFFFFF, {}));
  const auto extra = Picture::from_rgba(1, 1, {1, 2, 3, 4, 5, 6});  // trailing bytes are dropped
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->rgba().size(), 4u);
  // A 0 x 0 picture gives no texts, even though this reader would return one.
  EXPECT_TRUE(decode_qr_texts(*Picture::from_rgba(0, 0, {}), [](const GreyImage&) {
                return std::vector<std::string>{"never asked"};
              }).empty());
}

// The same pictures through zxing-cpp.
TEST(QrTextsZxing, CodesInAPicture) {
  const std::string first = "otpauth://totp/Acme:alice?secret=MFRGG";
  const std::string second = "otpauth://totp/Beta:bob?secret=MFRGI";

  Canvas two(700, 340);
  two.draw_qr(first, 40, 40, 6);
  two.draw_qr(second, 380, 40, 6);
  auto texts = decode_qr_texts(two.picture());
  // This test does not fix the order of the two codes, so the texts are sorted before comparing.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{first, second}));

  Canvas twice(700, 340);
  twice.draw_qr(first, 40, 40, 6);
  twice.draw_qr(first, 380, 40, 6);
  // Two codes with the same text give that text once.
  EXPECT_EQ(decode_qr_texts(twice.picture()), (std::vector<std::string>{first}));

  // Data that are not UTF-8 contribute nothing; the code beside them still counts.
  Canvas latin1(700, 340);
  latin1.draw_qr("caf\xE9 otpauth", 40, 40, 6);
  EXPECT_TRUE(decode_qr_texts(latin1.picture()).empty());
  latin1.draw_qr(second, 380, 40, 6);
  EXPECT_EQ(decode_qr_texts(latin1.picture()), (std::vector<std::string>{second}));

  EXPECT_TRUE(decode_qr_texts(Canvas(300, 200).picture()).empty());
}

TEST(QrTextsZxing, TransparentBackground) {
  // Black modules on fully transparent pixels whose colour is black, as many exporters write them.
  const std::string link = "otpauth://totp/Acme:alice?secret=MFRGG";
  Canvas canvas(300, 300, test_support::kClear);
  canvas.draw_qr(link, 50, 50, 6, test_support::kBlack, std::nullopt);
  EXPECT_EQ(decode_qr_texts(canvas.picture()), (std::vector<std::string>{link}));
}

}  // namespace
}  // namespace vestrel
