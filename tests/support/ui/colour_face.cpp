#include "support/ui/colour_face.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace vestrel::test_support {
namespace {

// Big-endian writer of one table.
struct Table {
  std::string tag;
  std::vector<unsigned char> bytes;

  void u16(unsigned v) {
    bytes.push_back(static_cast<unsigned char>(v >> 8));
    bytes.push_back(static_cast<unsigned char>(v));
  }
  void i16(int v) { u16(static_cast<unsigned>(v) & 0xFFFFu); }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFFu);
  }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

constexpr unsigned kGlyphs = 4;  // .notdef, the square, the colour glyph, the blank
constexpr unsigned kSquare = 1;
constexpr unsigned kColour = 2;
constexpr unsigned kBlank = 3;

Table head() {
  Table t{"head", {}};
  t.u32(0x00010000);  // version
  t.u32(0x00010000);  // font revision
  t.u32(0);           // checksum adjustment
  t.u32(0x5F0F3CF5);  // magic
  t.u16(0);           // flags
  t.u16(1000);        // units per em
  t.zeros(16);        // created, modified
  t.i16(0);
  t.i16(0);
  t.i16(1000);
  t.i16(800);  // bounds
  t.u16(0);    // mac style
  t.u16(8);    // lowest readable size
  t.i16(2);    // direction hint
  t.i16(1);    // long offsets in 'loca'
  t.i16(0);    // glyph data format
  return t;
}

Table hhea() {
  Table t{"hhea", {}};
  t.u32(0x00010000);
  t.i16(800);   // ascender
  t.i16(-200);  // descender
  t.i16(0);     // line gap
  t.u16(1000);  // advance width max
  t.i16(0);
  t.i16(0);
  t.i16(1000);  // min side bearings, max extent
  t.i16(1);
  t.i16(0);
  t.i16(0);  // caret
  t.zeros(8);
  t.i16(0);        // metric data format
  t.u16(kGlyphs);  // horizontal metrics
  return t;
}

Table maxp() {
  Table t{"maxp", {}};
  t.u32(0x00010000);
  t.u16(kGlyphs);
  t.u16(4);  // points
  t.u16(1);  // contours
  t.u16(0);
  t.u16(0);
  t.u16(2);  // zones
  t.zeros(16);
  return t;
}

Table hmtx() {
  Table t{"hmtx", {}};
  for (unsigned i = 0; i < kGlyphs; ++i) {
    t.u16(1000);
    t.i16(0);
  }
  return t;
}

Table cmap() {
  // Format 4: one segment a character, each mapped by its delta; the last segment ends the table.
  const std::array<std::pair<unsigned, unsigned>, 4> map = {
      {{0x0041, kSquare}, {0x200D, kBlank}, {0x2764, kColour}, {0xFE0F, kBlank}}};
  const unsigned segments = map.size() + 1;
  Table t{"cmap", {}};
  t.u16(0);
  t.u16(1);
  t.u16(3);
  t.u16(1);
  t.u32(12);  // Windows, Unicode BMP, at 12
  t.u16(4);
  t.u16(16 + segments * 8);
  t.u16(0);
  t.u16(segments * 2);
  unsigned power = 1;
  unsigned selector = 0;
  while (power * 2 <= segments) {
    power *= 2;
    ++selector;
  }
  t.u16(power * 2);
  t.u16(selector);
  t.u16(segments * 2 - power * 2);
  for (const auto& [c, g] : map) t.u16(c);
  t.u16(0xFFFF);
  t.u16(0);
  for (const auto& [c, g] : map) t.u16(c);
  t.u16(0xFFFF);
  for (const auto& [c, g] : map) t.u16((g - c) & 0xFFFFu);
  t.u16(1);
  for (unsigned i = 0; i < segments; ++i) t.u16(0);
  return t;
}

// The square (100, 0)-(600, 700) is the only glyph with data; the others are empty.
Table glyf() {
  Table t{"glyf", {}};
  t.i16(1);
  t.i16(100);
  t.i16(0);
  t.i16(600);
  t.i16(700);
  t.u16(3);  // last point of the contour
  t.u16(0);  // no instructions

  for (int i = 0; i < 4; ++i) t.bytes.push_back(0x01);  // on the curve, coordinates as 16 bits
  for (const int dx : {100, 500, 0, -500}) t.i16(dx);
  for (const int dy : {0, 0, 700, 0}) t.i16(dy);
  t.zeros((4 - t.bytes.size() % 4) % 4);
  return t;
}

Table loca(std::uint32_t square_length) {
  Table t{"loca", {}};
  t.u32(0);
  t.u32(0);
  for (unsigned i = kSquare; i < kGlyphs; ++i) t.u32(square_length);
  return t;
}

Table name() {
  Table t{"name", {}};
  t.u16(0);
  t.u16(0);
  t.u16(6);
  return t;
}

Table post() {
  Table t{"post", {}};
  t.u32(0x00030000);
  t.zeros(28);
  return t;
}

Table colr() {
  Table t{"COLR", {}};
  t.u16(0);   // version
  t.u16(1);   // base glyphs
  t.u32(14);  // their records
  t.u32(20);  // layer records
  t.u16(1);   // layers
  t.u16(kColour);
  t.u16(0);
  t.u16(1);  // its first layer and how many
  t.u16(kSquare);
  t.u16(0);  // the layer: the square in palette entry 0
  return t;
}

Table cpal() {
  Table t{"CPAL", {}};
  t.u16(0);   // version
  t.u16(1);   // entries a palette
  t.u16(1);   // palettes
  t.u16(1);   // colour records
  t.u32(14);  // where they are
  t.u16(0);   // the palette's first record

  t.u32(0x2020E0FF);  // the colour: blue, green, red, alpha
  return t;
}

}  // namespace

std::vector<unsigned char> colour_test_face() {
  const Table outlines = glyf();
  std::vector<Table> tables = {
      head(), hhea(), maxp(), hmtx(), cmap(), outlines, loca(static_cast<std::uint32_t>(outlines.bytes.size())),
      name(), post(), colr(), cpal()};
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
  Table font{"", {}};
  font.u32(0x00010000);
  font.u16(static_cast<unsigned>(tables.size()));
  unsigned power = 1;
  unsigned selector = 0;
  while (power * 2 <= tables.size()) {
    power *= 2;
    ++selector;
  }
  font.u16(power * 16);
  font.u16(selector);
  font.u16(static_cast<unsigned>(tables.size()) * 16 - power * 16);
  std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const Table& t : tables) {
    font.bytes.insert(font.bytes.end(), t.tag.begin(), t.tag.end());
    font.u32(0);  // checksum: not checked by the reader
    font.u32(offset);
    font.u32(static_cast<std::uint32_t>(t.bytes.size()));
    offset += static_cast<std::uint32_t>((t.bytes.size() + 3) / 4 * 4);
  }
  for (const Table& t : tables) {
    font.bytes.insert(font.bytes.end(), t.bytes.begin(), t.bytes.end());
    font.zeros((4 - t.bytes.size() % 4) % 4);
  }
  return font.bytes;
}

}  // namespace vestrel::test_support
