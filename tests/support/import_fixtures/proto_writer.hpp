#pragma once
// A small Protocol Buffers encoder for building account-export fixtures.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::test_support {

class ProtoWriter {
 public:
  ProtoWriter& varint(std::uint64_t value);
  ProtoWriter& tag(std::uint64_t field_number, std::uint8_t wire_type);
  ProtoWriter& varint_field(std::uint64_t field_number, std::uint64_t value);
  ProtoWriter& bytes_field(std::uint64_t field_number, std::string_view bytes);
  ProtoWriter& raw(std::string_view bytes);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// One account entry of an export; absent codes are not written.
struct ExportEntry {
  std::string secret{};
  std::string name{};
  std::string issuer{};
  std::optional<std::uint64_t> algorithm{};
  std::optional<std::uint64_t> digits{};
  std::optional<std::uint64_t> type = 2;  // 2 = time-based
};

std::string encode_entry(const ExportEntry& entry);

// A batch message; the batch fields are written only when given.
std::string encode_batch(const std::vector<ExportEntry>& entries, std::optional<std::uint64_t> batch_size = 1,
                         std::optional<std::uint64_t> batch_index = 0);

// "otpauth-migration://offline?data=" and the payload as standard Base64, percent-encoded.
std::string migration_link(std::string_view payload);

}  // namespace vestrel::test_support
