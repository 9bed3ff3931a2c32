#pragma once
// A reader of the Protocol Buffers wire format, for the few messages this program reads. Every
// length is checked against the bytes that remain before it is used; any fault is a failure of
// the whole message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vestrel {

enum class WireType : std::uint8_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

struct ProtoTag {
  std::uint32_t field_number;
  WireType wire_type;
};

struct ProtoReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

  bool at_end() const { return pos >= bytes.size(); }
  std::size_t remaining() const { return bytes.size() - pos; }
};

// At most 10 bytes; a tenth byte with its top bit set fails. Of a tenth byte only the lowest bit
// counts, so the value keeps to 64 bits.
std::optional<std::uint64_t> proto_read_varint(ProtoReader& reader);

// Wire types 0, 1, 2 and 5 only (the group markers 3 and 4 and the unused 6 and 7 fail); field
// numbers from 1 to 2^31 - 1.
std::optional<ProtoTag> proto_read_tag(ProtoReader& reader);

// A varint length, then exactly that many bytes.
std::optional<std::span<const std::uint8_t>> proto_read_bytes(ProtoReader& reader);

// Advances past one value of the given wire type; false when the bytes end too early.
bool proto_skip_field(ProtoReader& reader, WireType wire_type);

}  // namespace vestrel
