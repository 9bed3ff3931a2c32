#pragma once
// UUIDs (RFC 9562): written as lower-case hyphenated text; read in the four standard text forms.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vestrel {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 32 hex digits, the 36-character hyphenated form, that form in braces, or "urn:uuid:" (any
  // case) followed by it; hex digits of either case. The version is not examined.
  static std::optional<Uuid> parse(std::string_view text);
  std::string to_string() const;  // 36 characters, lower case
  void append_to(std::string& out) const;
  std::array<char, 36> chars() const;  // the same 36 characters, without allocating

  bool is_nil() const;
  auto operator<=>(const Uuid&) const = default;
};

struct UuidHash {
  std::size_t operator()(const Uuid& id) const noexcept;
};

// Version 4 from the secure random source.
Uuid new_uuid_v4();

// Version 7 ids: 48-bit Unix milliseconds, then 74 bits that start random and count up by one for
// every further id within the same millisecond (or while the clock stands behind the last id), so
// ids made by one generator always increase. Thread-safe.
class UuidV7Generator {
 public:
  using Clock = std::function<std::int64_t()>;                    // Unix milliseconds
  using Random = std::function<void(std::span<std::uint8_t>)>;  // fills 10 bytes
  UuidV7Generator();
  UuidV7Generator(Clock clock, Random random);

  Uuid next();

 private:
  Clock clock_;
  Random random_;
  std::mutex mutex_;
  std::optional<Uuid> last_;
};

// The process-wide generator used for event ids.
Uuid new_uuid_v7();

}  // namespace vestrel
