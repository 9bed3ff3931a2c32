#include "core/store/vault_data.hpp"

#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/crypto/sealed_blob.hpp"
#include "core/json/json_cursor.hpp"
#include "core/json/json_writer.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

[[nodiscard]] std::expected<Uuid, JsonError> read_uuid(const Json& value, std::string_view name, std::string_view type_label) {
  auto text = VESTREL_TRY(json_string(value, name, type_label));
  auto id = Uuid::parse(text);
  if (!id) return std::unexpected(JsonError{"invalid UUID for `" + std::string(name) + "` of " + std::string(type_label)});
  return *id;
}

[[nodiscard]] std::expected<std::optional<Uuid>, JsonError> read_optional_uuid(const Json* value, std::string_view name) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto id = VESTREL_TRY(read_uuid(*value, name, Data::type_label));
  return id;
}

[[nodiscard]] std::expected<std::map<std::string, std::string>, JsonError> read_meta(const Json* value) {
  std::map<std::string, std::string> meta;
  if (value == nullptr) return meta;
  if (!value->is_object()) return std::unexpected(JsonError{"expected a map for `meta` of struct Data"});
  for (const auto& [key, entry] : value->items()) {
    auto text = VESTREL_TRY(json_string(entry, key, "`meta` of struct Data"));
    meta.emplace(key, std::move(text));
  }
  return meta;
}

[[nodiscard]] std::expected<std::vector<Row>, JsonError> read_events(const Json* value) {
  std::vector<Row> events;
  if (value == nullptr) return events;
  if (!value->is_array()) return std::unexpected(JsonError{"expected a sequence for `events` of struct Data"});
  events.reserve(value->size());
  for (const auto& element : *value) {
    auto row = VESTREL_TRY(Row::read_json(element));
    events.push_back(std::move(row));
  }
  return events;
}

// --- fingerprints of rows -------------------------------------------------------------------

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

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
  alignas(16) std::uint64_t acc[8] = {kPrime3, kPrime1, kPrime2, kPrime4, kPrime1 ^ seed, kPrime2, kPrime3, kPrime1};
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
#if defined(__SSE2__)
  __m128i lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(acc) + i);
  for (; end - p >= 64; p += 64) {
    for (int i = 0; i < 4; ++i) {
      const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
      const __m128i keyed = _mm_xor_si128(word, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKey) + i));
      const __m128i product = _mm_mul_epu32(keyed, _mm_srli_epi64(keyed, 32));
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
  std::uint64_t h = seed + bytes.size() * kPrime1;
  for (const std::uint64_t lane : acc) h = rotate_left(h ^ mix_round(0, lane), 27) * kPrime1 + kPrime4;
  for (; end - p >= 8; p += 8) h = rotate_left(h ^ mix_round(0, load_word(p)), 27) * kPrime1 + kPrime4;
  for (; p < end; ++p) h = rotate_left(h ^ (*p * kPrime3), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

void append_optional_uuid(std::string& out, const std::optional<Uuid>& id) {
  if (!id) {
    out += "null";
    return;
  }
  out += '"';
  id->append_to(out);
  out += '"';
}

}  // namespace

std::expected<Row, JsonError> Row::read_json(const Json& value) {
  static constexpr MemberSpec kMembers[] = {
      {"event_id"}, {"client_id"}, {"blob"}, {"seq", Absent::DefaultInObject}, {"local_order"}};
  auto members = VESTREL_TRY(read_record(value, type_label, kMembers));
  Row row;
  auto event_id = VESTREL_TRY(read_uuid(*members[0], "event_id", type_label));
  row.event_id = event_id;
  auto client_id = VESTREL_TRY(read_uuid(*members[1], "client_id", type_label));
  row.client_id = client_id;
  auto blob = VESTREL_TRY(json_base64(*members[2], "blob", type_label));
  row.blob = std::move(blob);
  if (const Json* seq = members[3]; seq != nullptr && !seq->is_null()) {
    auto number = VESTREL_TRY(json_i64(*seq, "seq", type_label));
    row.seq = number;
  }
  auto local_order = VESTREL_TRY(json_i64(*members[4], "local_order", type_label));
  row.local_order = local_order;
  return row;
}

std::uint64_t Row::fingerprint() const {
  std::uint8_t fields[16 + 16 + 1 + 8 + 8];
  std::memcpy(fields, event_id.bytes.data(), 16);
  std::memcpy(fields + 16, client_id.bytes.data(), 16);
  fields[32] = seq.has_value() ? 1 : 0;
  const std::int64_t seq_value = seq.value_or(0);
  std::memcpy(fields + 33, &seq_value, 8);
  std::memcpy(fields + 41, &local_order, 8);
  return digest(blob, digest(fields, 0));
}

void Row::write_json(std::string& out) const {
  out += "{\"event_id\":\"";
  event_id.append_to(out);
  out += "\",\"client_id\":\"";
  client_id.append_to(out);
  out += '"';
  write_base64_field(out, "blob", blob);
  append_json_key(out, "seq", false);
  if (seq) {
    append_json_i64(out, *seq);
  } else {
    out += "null";
  }
  append_json_key(out, "local_order", false);
  append_json_i64(out, local_order);
  out += '}';
}

namespace {

// --- the single-pass reader ------------------------------------------------------------------

std::optional<Uuid> quick_uuid(JsonCursor& cursor, std::string& scratch) {
  const auto text = cursor.read_string(scratch);
  if (!text) return std::nullopt;
  return Uuid::parse(*text);
}

// null or a UUID.
bool quick_optional_uuid(JsonCursor& cursor, std::optional<Uuid>& out, std::string& scratch) {
  if (cursor.take_text("null")) {
    out.reset();
    return true;
  }
  out = quick_uuid(cursor, scratch);
  return out.has_value();
}

// An id exactly as the compact form writes it: 36 characters of lower-case hex and hyphens.
bool quick_compact_uuid(JsonCursor& cursor, Uuid& out) {
  const std::size_t start = cursor.pos();
  if (cursor.text().size() - start < 38 || cursor.text()[start] != '"' || cursor.text()[start + 37] != '"') {
    return false;
  }
  const std::string_view text = cursor.text().substr(start + 1, 36);
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  const auto id = Uuid::parse(text);
  if (!id) return false;
  out = *id;
  cursor.take_text(cursor.text().substr(start, 38));
  return true;
}

// An integer exactly as the compact form writes it ("-0" is read as 0 but written "0").
std::optional<std::int64_t> quick_compact_i64(JsonCursor& cursor) {
  if (cursor.text().substr(cursor.pos()).starts_with("-0")) return std::nullopt;
  return cursor.read_i64();
}

// A row exactly in the form Row::write_json writes, read straight into `row`.
bool quick_compact_row(JsonCursor& cursor, Row& row) {
  if (!cursor.take_text("{\"event_id\":") || !quick_compact_uuid(cursor, row.event_id) ||
      !cursor.take_text(",\"client_id\":") || !quick_compact_uuid(cursor, row.client_id) ||
      !cursor.take_text(",\"blob\":") || !cursor.read_base64(row.blob) || !cursor.take_text(",\"seq\":")) {
    return false;
  }
  if (cursor.take_text("null")) {
    row.seq.reset();
  } else {
    row.seq = quick_compact_i64(cursor);
    if (!row.seq) return false;
  }
  if (!cursor.take_text(",\"local_order\":")) return false;
  const auto local_order = quick_compact_i64(cursor);
  if (!local_order) return false;
  row.local_order = *local_order;
  return cursor.take('}');
}

// A row as an object of its five members in any order ("seq" may be missing), white space
// allowed.
bool quick_row_object(JsonCursor& cursor, Row& row) {
  static constexpr std::string_view kNames[] = {"event_id", "client_id", "blob", "seq", "local_order"};
  std::string scratch;
  row.seq.reset();
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t member) {
    switch (member) {
      case 0:
      case 1: {
        const auto id = quick_uuid(cursor, scratch);
        if (!id) return false;
        (member == 0 ? row.event_id : row.client_id) = *id;
        return true;
      }
      case 2: return cursor.read_base64(row.blob);
      case 3:
        if (cursor.take_text("null")) return true;
        row.seq = cursor.read_i64();
        return row.seq.has_value();
      default: {
        const auto order = cursor.read_i64();
        if (!order) return false;
        row.local_order = *order;
        return true;
      }
    }
  });
  constexpr std::uint64_t kRequired = 0b10111;  // all but "seq"
  return seen && (*seen & kRequired) == kRequired;
}

bool quick_meta(JsonCursor& cursor, std::map<std::string, std::string>& meta) {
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
    Row& row = events.emplace_back();
    const std::size_t start = cursor.pos();
    JsonCursor compact = cursor;
    if (quick_compact_row(compact, row)) {
      cursor = compact;
      if (keeper) {
        row.kept_text = KeptRowText(keeper, cursor.text().substr(start, cursor.pos() - start), row.fingerprint());
      }
    } else if (!quick_row_object(cursor, row)) {
      return false;
    }
    cursor.skip_space();
    if (cursor.take(']')) return true;
    if (!cursor.take(',')) return false;
    cursor.skip_space();
  }
}

}  // namespace

std::optional<Data> Data::quick_read_json_text(std::string_view text,
                                               const std::shared_ptr<const std::string>& keeper) {
  static constexpr std::string_view kNames[] = {"owner_user_id", "client_id", "head_seq", "meta", "events"};
  JsonCursor cursor(text);
  cursor.skip_space();
  Data data;
  std::string scratch;
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t member) {
    switch (member) {
      case 0: return quick_optional_uuid(cursor, data.owner_user_id, scratch);
      case 1: return quick_optional_uuid(cursor, data.client_id, scratch);
      case 2: {
        const auto head = cursor.read_i64();
        if (!head) return false;
        data.head_seq = *head;
        return true;
      }
      case 3: return quick_meta(cursor, data.meta);
      default: return quick_events(cursor, data.events, keeper);
    }
  });
  if (!seen || !cursor.finish()) return std::nullopt;
  return data;
}

std::expected<Data, JsonError> Data::read_json_text(std::string_view text) {
  if (auto quick = quick_read_json_text(text)) return std::move(*quick);
  return read_json_strictly(text);
}

std::expected<Data, JsonError> Data::read_json_text(std::shared_ptr<const std::string> text) {
  if (!text) return std::unexpected(JsonError{"no text"});
  if (auto quick = quick_read_json_text(*text, text)) return std::move(*quick);
  return read_json_strictly(*text);
}

std::expected<Data, JsonError> Data::read_json_strictly(std::string_view text) {
  // "meta" in the object form, the fourth element in the array form.
  static constexpr std::string_view kMetaPointers[] = {"/meta", "/3"};
  auto parsed = VESTREL_TRY(parse_json_strict(text, LastKeyWins{kMetaPointers}));
  static constexpr MemberSpec kMembers[] = {{"owner_user_id", Absent::Default},
                                            {"client_id", Absent::Default},
                                            {"head_seq", Absent::Default},
                                            {"meta", Absent::Default},
                                            {"events", Absent::Default}};
  auto members = VESTREL_TRY(read_record(parsed, type_label, kMembers));
  Data data;
  auto owner = VESTREL_TRY(read_optional_uuid(members[0], "owner_user_id"));
  data.owner_user_id = owner;
  auto client = VESTREL_TRY(read_optional_uuid(members[1], "client_id"));
  data.client_id = client;
  if (const Json* head = members[2]) {
    auto number = VESTREL_TRY(json_i64(*head, "head_seq", type_label));
    data.head_seq = number;
  }
  auto meta = VESTREL_TRY(read_meta(members[3]));
  data.meta = std::move(meta);
  auto events = VESTREL_TRY(read_events(members[4]));
  data.events = std::move(events);
  return data;
}

namespace {

// Writes the whole text of `data`; write_row(out, i) appends the text of row i.
template <class WriteRow>
void write_data(const Data& data, std::string& out, std::size_t rows_estimate, WriteRow&& write_row) {
  // Room for the whole text up front, so a large log is not copied over and over while the
  // buffer grows.
  std::size_t estimate = 128 + rows_estimate;
  for (const auto& [key, value] : data.meta) estimate += key.size() + value.size() + 8;
  out.reserve(estimate);
  const auto& owner_user_id = data.owner_user_id;
  const auto& client_id = data.client_id;
  const auto& head_seq = data.head_seq;
  const auto& meta = data.meta;
  const auto& events = data.events;
  out += "{\"owner_user_id\":";
  append_optional_uuid(out, owner_user_id);
  out += ",\"client_id\":";
  append_optional_uuid(out, client_id);
  append_json_key(out, "head_seq", false);
  append_json_i64(out, head_seq);
  append_json_key(out, "meta", false);
  out += '{';
  bool first = true;
  for (const auto& [key, value] : meta) {
    append_json_key(out, key, first);
    append_json_string(out, value);
    first = false;
  }
  out += '}';
  append_json_key(out, "events", false);
  out += '[';
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += ',';
    write_row(out, i);
  }
  out += "]}";
}

// Ids, numbers and punctuation take under 160 bytes a row.
std::size_t encoded_row_estimate(const Row& row) { return (row.blob.size() + 2) / 3 * 4 + 160; }

}  // namespace

std::string Data::to_json() const {
  std::size_t rows_estimate = 0;
  for (const Row& row : events) rows_estimate += encoded_row_estimate(row);
  std::string out;
  write_data(*this, out, rows_estimate, [&](std::string& text, std::size_t i) {
    const Row& row = events[i];
    if (const auto kept = row.kept_text.text_for(row.fingerprint()); !kept.empty()) {
      text += kept;
    } else {
      row.write_json(text);
    }
  });
  return out;
}

std::shared_ptr<const std::string> Data::to_json_keeping_rows() const {
  std::vector<std::uint64_t> fingerprints(events.size());
  std::vector<std::string_view> kept(events.size());
  std::size_t rows_estimate = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    fingerprints[i] = events[i].fingerprint();
    kept[i] = events[i].kept_text.text_for(fingerprints[i]);
    rows_estimate += kept[i].empty() ? encoded_row_estimate(events[i]) : kept[i].size() + 1;
  }
  auto buffer = std::make_shared<std::string>();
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
  const std::string_view whole(*buffer);
  for (std::size_t i = 0; i < events.size(); ++i) {
    events[i].kept_text = KeptRowText(buffer, whole.substr(spans[i].first, spans[i].second), fingerprints[i]);
  }
  return buffer;
}

}  // namespace vestrel
