/*
 * Builds Protocol Buffers wire bytes for account-export fixtures and wraps a payload in an
 * otpauth-migration link. ProtoWriter appends to one string through chained calls. encode_entry
 * writes one account message, and encode_batch nests each encoded entry as length-delimited field
 * 1 before adding the batch fields. migration_link Base64-encodes the resulting payload.
 */
#include "support/import_fixtures/proto_writer.hpp"

#include <span>

#include "core/encoding/base64.hpp"

namespace vestrel::test_support {

// Seven bits a byte, low group first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
ProtoWriter& ProtoWriter::varint(std::uint64_t value) {
  while (value >= 0x80) {
    bytes_ += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes_ += static_cast<char>(value);
  return *this;
}

// The key is the field number shifted left by three, with the wire type in the low bits; field 1
// of type 2 gives 0x0A.
ProtoWriter& ProtoWriter::tag(std::uint64_t field_number, std::uint8_t wire_type) {
  return varint((field_number << 3) | wire_type);
}

ProtoWriter& ProtoWriter::varint_field(std::uint64_t field_number, std::uint64_t value) {
  return tag(field_number, 0).varint(value);
}

// Wire type 2: a length varint, then the bytes unchanged.
ProtoWriter& ProtoWriter::bytes_field(std::uint64_t field_number, std::string_view bytes) {
  tag(field_number, 2).varint(bytes.size());
  bytes_ += bytes;
  return *this;
}

ProtoWriter& ProtoWriter::raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

std::string encode_entry(const ExportEntry& entry) {
  ProtoWriter writer;
  // Fields 1 to 3 are always written, as zero-length values when empty.
  writer.bytes_field(1, entry.secret).bytes_field(2, entry.name).bytes_field(3, entry.issuer);
  if (entry.algorithm) writer.varint_field(4, *entry.algorithm);
  if (entry.digits) writer.varint_field(5, *entry.digits);
  if (entry.type) writer.varint_field(6, *entry.type);
  return writer.bytes();
}

std::string encode_batch(const std::vector<ExportEntry>& entries, std::optional<std::uint64_t> batch_size,
                         std::optional<std::uint64_t> batch_index) {
  ProtoWriter writer;
  for (const auto& entry : entries) writer.bytes_field(1, encode_entry(entry));
  writer.varint_field(2, 1);  // the format's version number, which readers pass over
  if (batch_size) writer.varint_field(3, *batch_size);
  if (batch_index) writer.varint_field(4, *batch_index);
  return writer.bytes();
}

std::string migration_link(std::string_view payload) {
  const std::string base64 = base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  std::string link = "otpauth-migration://offline?data=";
  // Percent-encodes the three Base64 characters that cannot stand literally in a query value.
  for (char c : base64) {
    if (c == '+') {
      link += "%2B";
    } else if (c == '/') {
      link += "%2F";
    } else if (c == '=') {
      link += "%3D";
    } else {
      link += c;
    }
  }
  return link;
}

}  // namespace vestrel::test_support
