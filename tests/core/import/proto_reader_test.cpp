/*
 * Checks the protobuf wire-format helpers over a ProtoReader: varints, tags, length-prefixed bytes
 * and the skipping of fixed-width fields. Each helper reads at reader.pos and moves it past what
 * it used, so later calls on the same reader go on from there.
 */
#include "core/import/proto_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vestrel {
namespace {

// Reads one varint from the start of bytes. When used is given, it receives the position reached,
// which is the number of bytes consumed.
std::optional<std::uint64_t> varint_of(const std::vector<std::uint8_t>& bytes, std::size_t* used = nullptr) {
  ProtoReader reader{bytes};
  auto value = proto_read_varint(reader);
  if (used) *used = reader.pos;
  return value;
}

TEST(ProtoReader, Varints) {
  std::size_t used = 0;
  EXPECT_EQ(varint_of({0x00}), 0u);
  // 0x96 gives its low seven bits, 22, and sets the continuation bit. 0x01 then adds 1 shifted by
  // seven, which is 128, for a total of 150.
  EXPECT_EQ(varint_of({0x96, 0x01}, &used), 150u);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(varint_of({0x80, 0x80, 0x00}), 0u);  // padded, still fine within 10 bytes
  // Ten bytes: 2^64 - 1, and a tenth byte of which only the lowest bit counts.
  EXPECT_EQ(varint_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), UINT64_MAX);
  // The tenth byte 0x7E has its lowest bit clear and no continuation bit. Its higher bits are
  // dropped, so the result is 0 rather than a failure.
  EXPECT_EQ(varint_of({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7E}), 0u);
  // An eleventh byte would be needed, or the bytes end inside the varint.
  EXPECT_FALSE(varint_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}));
  EXPECT_FALSE(varint_of({0x80}));
  EXPECT_FALSE(varint_of({}));
}

TEST(ProtoReader, Tags) {
  const auto tag_of = [](std::vector<std::uint8_t> bytes) {
    ProtoReader reader{bytes};
    return proto_read_tag(reader);
  };
  // A one-byte tag is the field number shifted left by three, with the wire type in the low three
  // bits. These four wire types are the ones accepted.
  for (std::uint8_t wire : {0, 1, 2, 5}) {
    const auto tag = tag_of({static_cast<std::uint8_t>((1 << 3) | wire)});
    ASSERT_TRUE(tag) << int(wire);
    EXPECT_EQ(tag->field_number, 1u);
    EXPECT_EQ(static_cast<int>(tag->wire_type), wire);
  }
  for (std::uint8_t wire : {3, 4, 6, 7}) EXPECT_FALSE(tag_of({static_cast<std::uint8_t>((1 << 3) | wire)}));
  EXPECT_FALSE(tag_of({0x00}));  // field number 0
  // The largest field number, 2^31 - 1, and the first tag past it (2^34).
  EXPECT_EQ(tag_of({0xF8, 0xFF, 0xFF, 0xFF, 0x3F})->field_number, 0x7FFFFFFFu);
  EXPECT_FALSE(tag_of({0x80, 0x80, 0x80, 0x80, 0x40}));
}

TEST(ProtoReader, LengthsAreCheckedBeforeUse) {
  const std::vector<std::uint8_t> bytes = {0x03, 'a', 'b', 'c', 0x05, 'x'};
  ProtoReader reader{bytes};
  const auto first = proto_read_bytes(reader);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 3u);
  EXPECT_FALSE(proto_read_bytes(reader));  // 5 announced, 1 left

  // The announced length is 2^64 - 1 with one byte left, so the length check has to hold at the
  // very top of the range.
  const std::vector<std::uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 'x'};
  ProtoReader huge_reader{huge};
  EXPECT_FALSE(proto_read_bytes(huge_reader));

  const std::vector<std::uint8_t> fixed = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ProtoReader fixed_reader{fixed};
  // Fixed64 skips eight of the nine bytes. The one byte left is too few for the four that Fixed32
  // needs.
  EXPECT_TRUE(proto_skip_field(fixed_reader, WireType::Fixed64));
  EXPECT_FALSE(proto_skip_field(fixed_reader, WireType::Fixed32));
  ProtoReader four{std::span(fixed).first(4)};
  EXPECT_TRUE(proto_skip_field(four, WireType::Fixed32));
  EXPECT_TRUE(four.at_end());
}

}  // namespace
}  // namespace vestrel
