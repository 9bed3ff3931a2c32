/*
 * Checks png_chunks_fit on files built from the PNG signature and chunks. The cases show that
 * nothing after the end chunk is looked at, that only the end chunk may lack its four-byte check
 * value, and that a length above 2^31 - 1 fails even when the data is there.
 */
#include "core/import/png_chunk_check.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "support/import_fixtures/canvas.hpp"
#include "support/import_fixtures/image_writers.hpp"

namespace vestrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a chunk whose data are size zero bytes. declared is passed on to png_chunk, and the cases
// use it to state a length other than the data size.
Bytes chunk(std::string_view type, std::size_t size, std::optional<std::uint32_t> declared = std::nullopt) {
  return test_support::png_chunk(type, Bytes(size, 0), declared);
}

Bytes png(std::initializer_list<Bytes> chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& part : chunks) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// count must not exceed the size of bytes.
Bytes without_last(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

TEST(PngChunkCheck, EveryChunkBeforeTheEndFitsInTheFile) {
  const Bytes header = chunk("IHDR", 13);
  struct Case {
    const char* name;
    Bytes file;
    bool fits;
  };
  // In the cut-header case the empty end chunk takes 12 bytes, so dropping 6 leaves only its
  // length and two bytes of its type.
  const std::vector<Case> cases = {
      {"written by an encoder", test_support::write_png(test_support::Canvas(30, 20)), true},
      {"several data chunks", png({header, chunk("IDAT", 5), chunk("tEXt", 0), chunk("IDAT", 70000), chunk("IEND", 0)}),
       true},
      {"end chunk without its check value", without_last(png({header, chunk("IDAT", 5), chunk("IEND", 0)}), 4), true},
      {"bytes after the end chunk", png({header, chunk("IEND", 0), chunk("IDAT", 10, 0xFFFFFF)}), true},
      {"data chunk longer than the file", png({header, chunk("IDAT", 5, 6), chunk("IEND", 0)}), false},
      {"data chunk of 2 GB", png({header, chunk("IDAT", 5, 0x7FFFFFF0), chunk("IEND", 0)}), false},
      {"length above 2^31 - 1", png({header, chunk("IDAT", 5, 0x80000000), chunk("IEND", 0)}), false},
      {"data chunk without its check value", without_last(png({header, chunk("IDAT", 5)}), 4), false},
      {"no end chunk", png({header, chunk("IDAT", 5)}), false},
      {"cut inside a chunk header", without_last(png({header, chunk("IDAT", 5), chunk("IEND", 0)}), 6), false},
      {"signature only", png({}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(png_chunks_fit(c.file), c.fits) << c.name;
}

}  // namespace
}  // namespace vestrel
