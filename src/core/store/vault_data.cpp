/*
 * Reads and writes the vault file's root record and its event rows. A single-pass cursor reader
 * handles the common object form. Given a shared buffer holding the whole text, it lets each
 * compact row keep a view of its own text, together with a fingerprint of its values. Anything the
 * single-pass reader cannot read goes to the strict reader, which applies the same field tables.
 * The writers copy a row's kept text while its fingerprint still matches and encode the row
 * otherwise, and to_json_keeping_rows points every row at the freshly written buffer for the next
 * save.
 */
#include "core/store/vault_data.hpp"

#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/json/record_fields.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

// --- fingerprints of rows -------------------------------------------------------------------

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

// Valid for counts 1 to 63, which covers the 11, 27 and 31 used here.
std::uint64_t rotate_left(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }
std::uint64_t mix_round(std::uint64_t acc, std::uint64_t input) {
  return rotate_left(acc + input * kPrime2, 31) * kPrime1;
}
std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// A digest in the style of XXH3 (eight 64-bit lanes over 64-byte stripes, each word added to
// one lane and its 32x32-bit product with a key word to the next, which compilers vectorise),
// well mixed though not cryptographic: it tells a changed row from its kept text, not an
// adversary's forgery (the text and the row both come from this process).
std::uint64_t digest(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  static constexpr std::uint64_t kKey[8] = {0xbe4ba423396cfeb8ull, 0x1cad21f72c81017cull, 0xdb979083e96dd4deull,
                                            0x1f67b3b7a4a44072ull, 0x78e5c0cc4ee679cbull, 0x2172ffcc7dd05a82ull,
                                            0x8e2443f7744608b8ull, 0x4c263a81e69035e0ull};
  // The seed enters one lane and the final hash; the 16-byte alignment lets the SSE2 path load and
  // store the lanes with aligned instructions.
  alignas(16) std::uint64_t acc[8] = {kPrime3, kPrime1, kPrime2, kPrime4, kPrime1 ^ seed, kPrime2, kPrime3, kPrime1};
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
#if defined(__SSE2__)
  // Each 128-bit register holds two adjacent lanes, acc[2i] and acc[2i+1].
  __m128i lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(acc) + i);
  for (; end - p >= 64; p += 64) {
    for (int i = 0; i < 4; ++i) {
      const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
      const __m128i keyed = _mm_xor_si128(word, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKey) + i));
      // Multiplies the low 32 bits of each 64-bit half of keyed by its high 32 bits (shifted
      // down), the same product as the scalar loop computes.
      const __m128i product = _mm_mul_epu32(keyed, _mm_srli_epi64(keyed, 32));
      // Swapping the word's two 64-bit halves adds each word to its neighbour lane, as acc[i ^ 1]
      // += word does in the scalar loop, so both paths give the same digest.
      lanes[i] = _mm_add_epi64(lanes[i], _mm_add_epi64(product, _mm_shuffle_epi32(word, _MM_SHUFFLE(1, 0, 3, 2))));
    }
  }
  for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(acc) + i, lanes[i]);
#else
  for (; end - p >= 64; p += 64) {
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t word = load_word(p + 8 * i);
      const std::uint64_t keyed = word ^ kKey[i];
      acc[i ^ 1] += word;
      acc[i] += (keyed & 0xFFFFFFFFull) * (keyed >> 32);
    }
  }
#endif
  // The length is mixed in first; bytes past the last whole 64-byte stripe are then folded in 8 at
  // a time, then one at a time.
  std::uint64_t h = seed + bytes.size() * kPrime1;
  for (const std::uint64_t lane : acc) h = rotate_left(h ^ mix_round(0, lane), 27) * kPrime1 + kPrime4;
  for (; end - p >= 8; p += 8) h = rotate_left(h ^ mix_round(0, load_word(p)), 27) * kPrime1 + kPrime4;
  for (; p < end; ++p) h = rotate_left(h ^ (*p * kPrime3), 11) * kPrime1;
  // Alternating xor-shifts and multiplies spread every input bit over the whole result.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace

namespace {

// Row members in field order; only seq may be absent, and only in the object form.
constexpr std::array<Field<Row>, 5> kRowFields = {
    uuid_field<&Row::event_id>("event_id"), uuid_field<&Row::client_id>("client_id"),
    base64_field<&Row::blob>("blob"), nullable_i64_field<&Row::seq>("seq", Absent::DefaultInObject),
    i64_field<&Row::local_order>("local_order")};

}  // namespace

std::expected<Row, JsonError> Row::read_json(const Json& value) {
  return read_table<Row>(value, type_label, kRowFields);
}

std::uint64_t Row::fingerprint() const {
  // 49 bytes: two UUIDs, a presence flag for seq, then seq and local_order in host byte order; the
  // flag keeps a pending row apart from one with seq 0.
  std::uint8_t fields[16 + 16 + 1 + 8 + 8];
  std::memcpy(fields, event_id.bytes.data(), 16);
  std::memcpy(fields + 16, client_id.bytes.data(), 16);
  fields[32] = seq.has_value() ? 1 : 0;
  const std::int64_t seq_value = seq.value_or(0);
  std::memcpy(fields + 33, &seq_value, 8);
  std::memcpy(fields + 41, &local_order, 8);
  // The digest of the fixed fields seeds the digest of the blob, so a change in either part
  // changes the fingerprint.
  return digest(blob, digest(fields, 0));
}

void Row::write_json(std::string& out) const { write_compact_object<kRowFields>(out, *this); }

namespace {

// --- the single-pass reader ------------------------------------------------------------------

bool quick_meta(JsonCursor& cursor, std::map<std::string, std::string>& meta) {
  // Only a map of string values is read here; any other value returns false and leaves the whole
  // text to the strict reader.
  if (!cursor.take('{')) return false;
  cursor.skip_space();
  if (cursor.take('}')) return true;
  std::string key_scratch;
  std::string value_scratch;
  while (true) {
    const auto key = cursor.read_string(key_scratch);
    if (!key) return false;
    cursor.skip_space();
    if (!cursor.take(':')) return false;
    cursor.skip_space();
    const auto value = cursor.read_string(value_scratch);
    if (!value) return false;
    meta.insert_or_assign(std::string(*key), std::string(*value));  // a repeated key keeps its last value
    cursor.skip_space();
    if (cursor.take('}')) return true;
    if (!cursor.take(',')) return false;
    cursor.skip_space();
  }
}

bool quick_events(JsonCursor& cursor, std::vector<Row>& events, const std::shared_ptr<const std::string>& keeper) {
  if (!cursor.take('[')) return false;
  cursor.skip_space();
  if (cursor.take(']')) return true;
  while (true) {
    // The row is appended before it is read; on a false return the caller drops the whole Data, so
    // a half-read row never escapes.
    Row& row = events.emplace_back();
    const std::size_t start = cursor.pos();
    // The compact attempt runs on a copy, so that if it fails the fallback starts again at the
    // row's first character.
    JsonCursor compact = cursor;
    if (exact_read_object<kRowFields>(compact, row)) {
      cursor = compact;
      if (keeper) {
        // Only with a keeper: the kept view points into the caller's text, which the keeper keeps
        // alive.
        row.kept_text = KeptRowText(keeper, cursor.text().substr(start, cursor.pos() - start), row.fingerprint());
      }
    } else {
      row.seq.reset();  // the one member the object form may leave out
      // The failed compact attempt may already have filled some members, which is why seq is
      // cleared above: a missing seq must then read as none.
      if (!quick_read_object<kRowFields>(cursor, row)) return false;
    }
    cursor.skip_space();
    if (cursor.take(']')) return true;
    if (!cursor.take(',')) return false;
    cursor.skip_space();
  }
}

// --- the strict reader's and the writer's steps for "meta" and "events" ------------------------

[[nodiscard]] std::expected<void, JsonError> read_meta(const Json& value, Data& data, std::string_view,
                                                       std::string_view) {
  // Each value must be a string; the error names the key, and the first non-string value ends the
  // read.
  if (!value.is_object()) return std::unexpected(JsonError{"expected a map for `meta` of struct Data"});
  for (const auto& [key, entry] : value.items()) {
    auto text = VESTREL_TRY(json_string(entry, key, "`meta` of struct Data"));
    // Json object keys are unique, so emplace never meets an existing key.
    data.meta.emplace(key, std::move(text));
  }
  return {};
}

void write_meta(std::string& out, const Data& data) {
  out += '{';
  bool first = true;
  // std::map iterates in key order, so meta is written sorted by key bytes, whatever order it was
  // read in.
  for (const auto& [key, value] : data.meta) {
    append_json_key(out, key, first);
    append_json_string(out, value);
    first = false;
  }
  out += '}';
}

[[nodiscard]] std::expected<void, JsonError> read_events(const Json& value, Data& data, std::string_view,
                                                         std::string_view) {
  if (!value.is_array()) return std::unexpected(JsonError{"expected a sequence for `events` of struct Data"});
  data.events.reserve(value.size());
  // The first row that fails ends the read with that row's error.
  for (const auto& element : value) data.events.push_back(VESTREL_TRY(Row::read_json(element)));
  return {};
}

// "events" has neither a single-pass step (the reader keeps the rows' text in the caller's
// buffer) nor a write step (the writer copies rows from their kept text): both are the callers'.
constexpr std::array<Field<Data>, 5> kDataFields = {
    nullable_uuid_field<&Data::owner_user_id>("owner_user_id", Absent::Default),
    nullable_uuid_field<&Data::client_id>("client_id", Absent::Default),
    i64_field<&Data::head_seq>("head_seq", Absent::Default),
    Field<Data>{{"meta", Absent::Default}, read_meta, write_meta,
                [](JsonCursor& cursor, Data& data, std::string&) { return quick_meta(cursor, data.meta); }},
    Field<Data>{{"events", Absent::Default}, read_events, nullptr}};

// Index of "events" in kDataFields; it must stay in step with that table.
constexpr std::size_t kEventsMember = 4;

}  // namespace

std::optional<Data> Data::quick_read_json_text(std::string_view text,
                                               const std::shared_ptr<const std::string>& keeper) {
  JsonCursor cursor(text);
  cursor.skip_space();
  Data data;
  // The hook reads only the events array; for any other member index it returns false, which ends
  // the quick read.
  const bool read = quick_read_object<kDataFields>(cursor, data, [&](std::size_t member) {
    return member == kEventsMember && quick_events(cursor, data.events, keeper);
  });
  // A failed member or a failed finish gives none, and read_json_text then hands the text to the
  // strict reader.
  if (!read || !cursor.finish()) return std::nullopt;
  return data;
}

std::expected<Data, JsonError> Data::read_json_text(std::string_view text) {
  // There is no keeper here, because the text is only borrowed, so rows keep no views into it; on
  // a quick failure the strict reader also supplies the error text.
  if (auto quick = quick_read_json_text(text)) return std::move(*quick);
  return read_json_strictly(text);
}

std::expected<Data, JsonError> Data::read_json_text(std::shared_ptr<const std::string> text) {
  if (!text) return std::unexpected(JsonError{"no text"});
  // The shared pointer itself is the keeper, so compact rows keep views that stay valid while any
  // row holds it.
  if (auto quick = quick_read_json_text(*text, text)) return std::move(*quick);
  return read_json_strictly(*text);
}

std::expected<Data, JsonError> Data::read_json_strictly(std::string_view text) {
  // "meta" in the object form, the fourth element in the array form.
  static constexpr std::string_view kMetaPointers[] = {"/meta", "/3"};
  // Last-key-wins at meta matches quick_meta's insert_or_assign, so both readers give the same map
  // for a repeated meta key; repeats anywhere else are refused.
  auto parsed = VESTREL_TRY(parse_json_strict(text, LastKeyWins{kMetaPointers}));
  return read_table<Data>(parsed, type_label, kDataFields);
}

namespace {

// Writes the whole text of `data`; write_row(out, i) appends the text of row i.
template <class WriteRow>
void write_data(const Data& data, std::string& out, std::size_t rows_estimate, WriteRow&& write_row) {
  // Room for the whole text up front, so a large log is not copied over and over while the
  // buffer grows.
  std::size_t estimate = 128 + rows_estimate;
  // The 8 bytes per meta entry cover its quotes, colon and comma.
  for (const auto& [key, value] : data.meta) estimate += key.size() + value.size() + 8;
  out.reserve(estimate);
  // The hook writes only the events member, which has no write step of its own; rows are separated
  // by commas.
  write_compact_object<kDataFields>(out, data, [&](std::string& text, std::size_t member) {
    if (member != kEventsMember) return;
    text += '[';
    for (std::size_t i = 0; i < data.events.size(); ++i) {
      if (i > 0) text += ',';
      write_row(text, i);
    }
    text += ']';
  });
}

// Ids, numbers and punctuation take under 160 bytes a row.
std::size_t encoded_row_estimate(const Row& row) { return (row.blob.size() + 2) / 3 * 4 + 160; }

}  // namespace

std::string Data::to_json() const {
  std::size_t rows_estimate = 0;
  // Base64 of a 100-byte blob is 136 characters, so such a row is estimated at 296 bytes.
  for (const Row& row : events) rows_estimate += encoded_row_estimate(row);
  std::string out;
  write_data(*this, out, rows_estimate, [&](std::string& text, std::size_t i) {
    const Row& row = events[i];
    // The kept text is copied only when its fingerprint matches the row's current values;
    // otherwise the row is encoded again.
    if (const auto kept = row.kept_text.text_for(row.fingerprint()); !kept.empty()) {
      text += kept;
    } else {
      row.write_json(text);
    }
  });
  return out;
}

std::shared_ptr<const std::string> Data::to_json_keeping_rows() const {
  // Each fingerprint is computed once and used both to test the old kept text and to label the new
  // one.
  std::vector<std::uint64_t> fingerprints(events.size());
  std::vector<std::string_view> kept(events.size());
  std::size_t rows_estimate = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    fingerprints[i] = events[i].fingerprint();
    kept[i] = events[i].kept_text.text_for(fingerprints[i]);
    // A kept row costs its own length plus one for its comma.
    rows_estimate += kept[i].empty() ? encoded_row_estimate(events[i]) : kept[i].size() + 1;
  }
  auto buffer = std::make_shared<std::string>();
  // Offsets, not views: the buffer may reallocate as it grows past its estimate, which would leave
  // earlier views dangling.
  std::vector<std::pair<std::size_t, std::size_t>> spans(events.size());  // offset and length
  write_data(*this, *buffer, rows_estimate, [&](std::string& text, std::size_t i) {
    const std::size_t start = text.size();
    if (!kept[i].empty()) {
      text += kept[i];
    } else {
      events[i].write_json(text);
    }
    spans[i] = {start, text.size() - start};
  });
  // Rows are repointed only after the whole text is written, because until then kept[i] views into
  // the old buffers, which only the rows' old kept_text keep alive.
  const std::string_view whole(*buffer);
  for (std::size_t i = 0; i < events.size(); ++i) {
    // kept_text is mutable, so this const method can move every row onto the new buffer; an old
    // buffer is released once nothing else shares it.
    events[i].kept_text = KeptRowText(buffer, whole.substr(spans[i].first, spans[i].second), fingerprints[i]);
  }
  return buffer;
}

}  // namespace vestrel
