/*
 * Reads Protocol Buffers wire values from a ProtoReader and moves its pos forward over what it
 * reads. Tags, lengths and skipped varints all go through the varint reader, and each length or
 * fixed-size skip is checked against remaining() before pos moves past it. After a failure, pos
 * may stand part way through a value.
 */
#include "core/import/proto_reader.hpp"

namespace vestrel {
namespace {

bool skip_bytes(ProtoReader& reader, std::uint64_t count) {
  if (count > reader.remaining()) return false;
  reader.pos += static_cast<std::size_t>(count);
  return true;
}

}  // namespace

std::optional<std::uint64_t> proto_read_varint(ProtoReader& reader) {
  std::uint64_t value = 0;
  for (int index = 0; index < 10; ++index) {
    if (reader.at_end()) return std::nullopt;
    const std::uint8_t byte = reader.bytes[reader.pos++];
    if (index == 9) {
      if (byte & 0x80) return std::nullopt;
      return value | (static_cast<std::uint64_t>(byte & 0x01) << 63);
    }
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

std::optional<ProtoTag> proto_read_tag(ProtoReader& reader) {
  const auto tag = proto_read_varint(reader);
  // A tag has at most 34 bits, 31 for the field number and 3 for the wire type, so 2^34 or more
  // would give a field number above 2^31 - 1.
  if (!tag || *tag >= (std::uint64_t{1} << 34)) return std::nullopt;
  const auto wire_type = static_cast<std::uint8_t>(*tag & 0x07);
  if (wire_type != 0 && wire_type != 1 && wire_type != 2 && wire_type != 5) return std::nullopt;
  const std::uint64_t field_number = *tag >> 3;
  if (field_number == 0) return std::nullopt;
  return ProtoTag{static_cast<std::uint32_t>(field_number), static_cast<WireType>(wire_type)};
}

std::optional<std::span<const std::uint8_t>> proto_read_bytes(ProtoReader& reader) {
  const auto length = proto_read_varint(reader);
  if (!length || *length > reader.remaining()) return std::nullopt;
  const auto out = reader.bytes.subspan(reader.pos, static_cast<std::size_t>(*length));
  reader.pos += static_cast<std::size_t>(*length);
  return out;
}

bool proto_skip_field(ProtoReader& reader, WireType wire_type) {
  switch (wire_type) {
    case WireType::Varint: return proto_read_varint(reader).has_value();
    case WireType::Fixed64: return skip_bytes(reader, 8);
    case WireType::Fixed32: return skip_bytes(reader, 4);
    case WireType::LengthDelimited: return proto_read_bytes(reader).has_value();
  }
  // Reached only by a WireType value outside the four enumerators, which proto_read_tag never
  // returns.
  return false;
}

}  // namespace vestrel
