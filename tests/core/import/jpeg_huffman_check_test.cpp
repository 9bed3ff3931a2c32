#include "core/import/jpeg_huffman_check.hpp"

#include <gtest/gtest.h>

#include "core/import/image_file.hpp"
#include "support/import_fixtures/canvas.hpp"
#include "support/import_fixtures/image_writers.hpp"

namespace vestrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// One DC table (class 0, id 0) with `codes` codes spread over the 16 lengths, values 0.
Bytes huffman_table(unsigned codes) {
  Bytes table = {0x00};
  for (unsigned length = 0; length < 16; ++length) {
    table.push_back(static_cast<std::uint8_t>(codes / 16 + (length < codes % 16 ? 1 : 0)));
  }
  table.insert(table.end(), codes, 0);
  return table;
}

Bytes segment(std::uint8_t marker, const Bytes& body, std::optional<unsigned> declared = std::nullopt) {
  const unsigned length = declared.value_or(static_cast<unsigned>(body.size() + 2));
  return cat({{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)}, body});
}

const Bytes kStart = {0xFF, 0xD8};
const Bytes kEnd = {0xFF, 0xD9};
// A baseline frame of 8 x 8 pixels, one component.
const Bytes kFrame = segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
const Bytes kScanHeader = segment(0xDA, {1, 1, 0x00, 0, 63, 0});

TEST(JpegHuffmanCheck, FindsEveryTableTheDecoderCouldReach) {
  struct Case {
    const char* name;
    Bytes file;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"tables of 256 codes", cat({kStart, segment(0xC4, cat({huffman_table(12), huffman_table(256)})), kFrame, kEnd}),
       true},
      {"257 codes", cat({kStart, segment(0xC4, huffman_table(257)), kFrame, kEnd}), false},
      {"second table of a segment", cat({kStart, segment(0xC4, cat({huffman_table(4), huffman_table(300)})), kEnd}),
       false},
      // The decoder reads a table whenever some declared length is left, even one byte.
      {"length shorter than the table", cat({kStart, segment(0xC4, huffman_table(300), 3)}), false},
      {"after padding and fill bytes", cat({kStart, {0x00, 0x12, 0xFF, 0xFF}, segment(0xC4, huffman_table(300))}),
       false},
      // Between scans: scan data with stuffed bytes and restart markers, then a table.
      {"between scans",
       cat({kStart, kFrame, kScanHeader, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56},
            segment(0xC4, huffman_table(300)), kEnd}),
       false},
      // Bytes that look like a table inside another segment are not one.
      {"inside an application segment", cat({kStart, segment(0xE1, cat({{0xFF, 0xC4, 0x01, 0x00}, Bytes(40, 0xFF)})),
                                             kFrame, kEnd}),
       true},
      {"after the end of the image", cat({kStart, kFrame, kEnd, segment(0xC4, huffman_table(300))}), true},
      {"bad table class: the decoder stops", cat({kStart, segment(0xC4, cat({{0x20}, Bytes(16, 0xFF)}))}), true},
      {"cut short", cat({kStart, {0xFF, 0xC4, 0x01}}), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_huffman_tables_fit(c.file), c.fits) << c.name;
  }

  test_support::Canvas canvas(64, 48);
  canvas.draw_qr("otpauth://totp/x?secret=MFRGG", 4, 4, 1);
  EXPECT_TRUE(jpeg_huffman_tables_fit(test_support::write_jpeg(canvas)));
}

// Without the check the decoder would write past its tables (the sanitizer build sees it).
TEST(JpegHuffmanCheck, OversizedTableIsNotAnImage) {
  const Bytes file = cat({kStart, segment(0xC4, huffman_table(4000 / 16 * 16)), kFrame, kScanHeader, {0, 0}, kEnd});
  ASSERT_TRUE(read_image_header(file));
  EXPECT_EQ(decode_image_file(file).error(), ImageFileError::NotAnImage);
}

}  // namespace
}  // namespace vestrel
