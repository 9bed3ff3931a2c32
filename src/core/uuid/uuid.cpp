/*
 * Parses, prints, hashes and generates UUIDs over the 16-byte array of Uuid. Parsing accepts four
 * text forms and funnels each into parse_hex. Printing builds the lower-case hyphenated form in
 * chars, which append_to and to_string reuse. UuidV7Generator::next works under its mutex and
 * remembers the last id it returned. For a newer millisecond it draws fresh random bits; otherwise
 * it counts up from that last id, so ids from one generator strictly rise. new_uuid_v7 uses one
 * function-local generator for the whole process.
 */
#include "core/uuid/uuid.hpp"

#include <chrono>

#include "base/random.hpp"
#include "core/text/hex_digit.hpp"

namespace vestrel {
namespace {

// Reads 32 hex digits, skipping hyphens at exactly the positions `hyphenated` says.
std::optional<Uuid> parse_hex(std::string_view text, bool hyphenated) {
  // The exact length check keeps every text[pos + 1] below within bounds.
  if (text.size() != (hyphenated ? 36u : 32u)) return std::nullopt;
  Uuid id;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens sit at text offsets 8, 13, 18 and 23; each is checked and skipped before the byte
    // that follows it.
    if (hyphenated && (pos == 8 || pos == 13 || pos == 18 || pos == 23)) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int hi = hex_digit_value(text[pos]);
    const int lo = hex_digit_value(text[pos + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example, "a7" gives 10 << 4 | 7 = 0xA7.
    id.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  return id;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    // Only the text is lowered, so the prefix must already be lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::int64_t system_clock_millis() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // Clock times before 1970 are clamped to 0.
  return ms < 0 ? 0 : ms;
}

void set_v7_fields(Uuid& id, std::uint64_t millis) {
  // The timestamp is stored big-endian: byte 0 takes bits 47 to 40 and byte 5 takes bits 7 to 0.
  for (int i = 0; i < 6; ++i) id.bytes[i] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
  // The high nibble of byte 6 becomes the version 7, and the top two bits of byte 8 become the
  // variant 10.
  id.bytes[6] = static_cast<std::uint8_t>(0x70 | (id.bytes[6] & 0x0F));
  id.bytes[8] = static_cast<std::uint8_t>(0x80 | (id.bytes[8] & 0x3F));
}

std::uint64_t v7_millis(const Uuid& id) {
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = ms << 8 | id.bytes[i];
  return ms;
}

// Adds one to the 74 bits after the timestamp (rand_a: 12 bits, rand_b: 62 bits), skipping the
// version and variant bits. Returns false when they were all ones.
bool increment_counter(Uuid& id) {
  // Bytes 15 to 9 are all counter bits; the carry moves left only while a byte wraps to zero.
  for (int i = 15; i >= 9; --i) {
    if (++id.bytes[i] != 0) return true;
  }
  // Byte 8 holds 6 counter bits under the variant; when they are not all ones, incrementing cannot
  // reach the variant bits.
  if ((id.bytes[8] & 0x3F) != 0x3F) {
    ++id.bytes[8];
    return true;
  }
  // The counter bits are cleared and the variant is kept, then the carry goes into byte 7. The
  // counter is 56 + 6 + 8 + 4 = 74 bits.
  id.bytes[8] &= 0xC0;
  if (++id.bytes[7] != 0) return true;
  if ((id.bytes[6] & 0x0F) != 0x0F) {
    ++id.bytes[6];
    return true;
  }
  // All 74 bits were ones; they are left zeroed, and the caller moves to a new millisecond.
  id.bytes[6] &= 0xF0;
  return false;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() == 32) return parse_hex(text, false);
  if (text.size() == 36) return parse_hex(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_hex(text.substr(1, 36), true);
  // This is the 9-character prefix plus the 36-character form, which makes 45.
  if (text.size() == 45 && starts_with_ignoring_ascii_case(text, "urn:uuid:")) return parse_hex(text.substr(9), true);
  return std::nullopt;
}

std::array<char, 36> Uuid::chars() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 36> out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[n++] = '-';
    out[n++] = kHex[bytes[i] >> 4];
    out[n++] = kHex[bytes[i] & 0x0F];
  }
  return out;
}

void Uuid::append_to(std::string& out) const {
  const auto text = chars();
  out.append(text.data(), text.size());
}

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  append_to(out);
  return out;
}

bool Uuid::is_nil() const {
  for (auto b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
  std::uint64_t a = 0, b = 0;
  for (int i = 0; i < 8; ++i) a = a << 8 | id.bytes[i];
  for (int i = 8; i < 16; ++i) b = b << 8 | id.bytes[i];
  // b is multiplied by an odd constant before the xor, so ids whose two halves are equal do not
  // all hash to zero.
  return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
}

Uuid new_uuid_v4() {
  Uuid id;
  fill_random(id.bytes);
  // The version nibble becomes 4 and the variant bits become 10; all other bits stay random.
  id.bytes[6] = static_cast<std::uint8_t>(0x40 | (id.bytes[6] & 0x0F));
  id.bytes[8] = static_cast<std::uint8_t>(0x80 | (id.bytes[8] & 0x3F));
  return id;
}

UuidV7Generator::UuidV7Generator() : UuidV7Generator(system_clock_millis, fill_random) {}

UuidV7Generator::UuidV7Generator(Clock clock, Random random) : clock_(std::move(clock)), random_(std::move(random)) {}

Uuid UuidV7Generator::next() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_();
  // A negative clock is clamped to 0, and the value is masked to the 48 bits the timestamp holds.
  std::uint64_t millis = static_cast<std::uint64_t>(now < 0 ? 0 : now) & 0xFFFFFFFFFFFFull;
  Uuid id;
  // The same millisecond or an earlier one (a clock behind the last id) counts up from the last id
  // and keeps its timestamp.
  if (last_ && millis <= v7_millis(*last_)) {
    id = *last_;
    if (!increment_counter(id)) {
      // The counter ran out within one millisecond: move on to the next one.
      millis = v7_millis(*last_) + 1;
      // The random source refills only bytes 6 to 15; set_v7_fields then writes the timestamp
      // bytes and overwrites the version and variant bits.
      random_(std::span(id.bytes).subspan(6));
      set_v7_fields(id, millis);
    }
  } else {
    random_(std::span(id.bytes).subspan(6));
    set_v7_fields(id, millis);
  }
  // Only the id returned is remembered, so the next call counts up from exactly this one.
  last_ = id;
  return id;
}

Uuid new_uuid_v7() {
  static UuidV7Generator generator;
  return generator.next();
}

}  // namespace vestrel
