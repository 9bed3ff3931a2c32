#include "core/events/vault_event.hpp"

#include <utility>

#include "core/events/rfc3339.hpp"
#include "core/json/json_cursor.hpp"
#include "core/json/json_writer.hpp"
#include "core/json/strict_json.hpp"
#include "core/encoding/base32.hpp"
#include "base/try.hpp"

namespace vestrel {

AccountEvent AccountEvent::added_from_draft(const Uuid& account_id, const AccountDraft& draft) {
  return {AccountAdded{draft.issuer, draft.label, draft.secret, draft.domains, account_id, draft.digits, draft.period,
                       draft.algorithm}};
}

std::string_view AccountEvent::type_text() const {
  static constexpr std::string_view kTypes[] = {kAddedType, kRenamedType, kFavoritedType, kDeletedType};
  return kTypes[change.index()];
}

const Uuid& AccountEvent::account_id() const {
  return std::visit([](const auto& c) -> const Uuid& { return c.account_id; }, change);
}

bool is_known_event_type(std::string_view type) {
  return type == kAddedType || type == kRenamedType || type == kFavoritedType || type == kDeletedType;
}

// --- writing ---------------------------------------------------------------------------------

namespace {

void append_uuid(SecretBytes& out, const Uuid& id) {
  std::string text;
  id.append_to(text);
  append_json_string(out, text);
}

void append_domains(SecretBytes& out, const std::vector<std::string>& domains) {
  out.push_back('[');
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, domains[i]);
  }
  out.push_back(']');
}

// Members are written in byte order of their keys, which the key lists below already are.
void append_data(SecretBytes& out, const AccountEvent& event) {
  out.push_back('{');
  append_json_key(out, "account_id", true);
  append_uuid(out, event.account_id());
  if (const auto* added = std::get_if<AccountAdded>(&event.change)) {
    append_json_key(out, "algorithm", false);
    append_json_string(out, algorithm_name(added->algorithm));
    append_json_key(out, "digits", false);
    append_json_i64(out, added->digits);
    append_json_key(out, "domains", false);
    append_domains(out, added->domains);
    append_json_key(out, "issuer", false);
    append_json_string(out, added->issuer);
    append_json_key(out, "label", false);
    append_json_string(out, added->label);
    append_json_key(out, "period", false);
    append_json_i64(out, added->period);
    append_json_key(out, "secret", false);
    // Base32 of the secret, built in wiped memory too.
    std::string secret_text = base32_encode(added->secret);
    append_json_string(out, secret_text);
    sodium_memzero(secret_text.data(), secret_text.size());
  } else if (const auto* renamed = std::get_if<AccountRenamed>(&event.change)) {
    append_json_key(out, "domains", false);
    append_domains(out, renamed->domains);
    append_json_key(out, "issuer", false);
    append_json_string(out, renamed->issuer);
    append_json_key(out, "label", false);
    append_json_string(out, renamed->label);
  } else if (const auto* favorited = std::get_if<AccountFavorited>(&event.change)) {
    append_json_key(out, "favorite", false);
    append_raw(out, favorited->favorite ? "true" : "false");
  }
  out.push_back('}');
}

}  // namespace

SecretBytes write_event_plaintext(const VaultEvent& event) {
  SecretBytes out;
  out.reserve(512);
  out.push_back('{');
  append_json_key(out, "client_id", true);
  append_uuid(out, event.client_id);
  append_json_key(out, "created_at", false);
  append_json_string(out, format_rfc3339_millis(event.created_at));
  append_json_key(out, "data", false);
  append_data(out, event.event);
  append_json_key(out, "event_id", false);
  append_uuid(out, event.event_id);
  append_json_key(out, "type", false);
  append_json_string(out, event.event.type_text());
  out.push_back('}');
  return out;
}

// --- reading ---------------------------------------------------------------------------------
//
// The reader works on its own parsed document, so it reads text members in place and moves the
// kept ones out instead of copying them.

namespace {

// The string member `key` of `object`, or null when it is missing or not a string.
const std::string* find_text(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return nullptr;
  return found->get_ptr<const std::string*>();
}

std::string* find_text(Json& object, std::string_view key) {
  return const_cast<std::string*>(find_text(std::as_const(object), key));
}

// The "domains" member when it is an array of strings, else null.
const Json::array_t* find_domains(const Json& data) {
  const auto found = data.find("domains");
  if (found == data.end() || !found->is_array()) return nullptr;
  const auto& elements = found->get_ref<const Json::array_t&>();
  for (const auto& element : elements) {  // stops at the first element that is not a string
    if (!element.is_string()) return nullptr;
  }
  return &elements;
}

Json::array_t* find_domains(Json& data) { return const_cast<Json::array_t*>(find_domains(std::as_const(data))); }

[[nodiscard]] std::expected<std::string, EventError> take_text(Json& object, std::string_view key) {
  std::string* text = find_text(object, key);
  if (!text) return std::unexpected(EventError::malformed());
  return std::move(*text);
}

[[nodiscard]] std::expected<std::vector<std::string>, EventError> take_domains(Json& data) {
  auto* elements = find_domains(data);
  if (!elements) return std::unexpected(EventError::malformed());
  std::vector<std::string> domains;
  domains.reserve(elements->size());
  for (auto& element : *elements) domains.push_back(std::move(element.get_ref<std::string&>()));
  return domains;
}

}  // namespace

std::expected<std::string, EventError> event_data_str(const Json& object, std::string_view key) {
  const std::string* text = find_text(object, key);
  if (!text) return std::unexpected(EventError::malformed());
  return *text;
}

std::expected<std::int64_t, EventError> event_data_i64(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !is_json_i64(*found)) return std::unexpected(EventError::malformed());
  return found->get<std::int64_t>();
}

std::expected<Uuid, EventError> event_uuid(const Json& object, std::string_view key) {
  const std::string* text = find_text(object, key);
  if (!text) return std::unexpected(EventError::malformed());
  auto id = Uuid::parse(*text);
  if (!id) return std::unexpected(EventError::malformed());
  return *id;
}

std::expected<Uuid, EventError> event_data_account_id(const Json& data) { return event_uuid(data, "account_id"); }

std::expected<std::vector<std::string>, EventError> event_data_domains(const Json& data) {
  const auto* elements = find_domains(data);
  if (!elements) return std::unexpected(EventError::malformed());
  std::vector<std::string> domains;
  domains.reserve(elements->size());
  for (const auto& element : *elements) domains.push_back(element.get_ref<const std::string&>());
  return domains;
}

namespace {

[[nodiscard]] std::expected<AccountEvent, EventError> read_added(Json& data, const Uuid& account_id) {
  std::string* secret_text = find_text(data, "secret");
  if (!secret_text) return std::unexpected(EventError::malformed());
  auto secret = base32_decode(*secret_text);
  sodium_memzero(secret_text->data(), secret_text->size());
  if (!secret || secret->empty()) return std::unexpected(EventError::malformed());
  SecretBytes secret_bytes(secret->begin(), secret->end());
  sodium_memzero(secret->data(), secret->size());

  const auto digits = event_data_i64(data, "digits");
  const auto period = event_data_i64(data, "period");
  if (!digits || !period || (*digits != 6 && *digits != 8) || (*period != 30 && *period != 60)) {
    return std::unexpected(EventError::malformed());
  }
  auto issuer = take_text(data, "issuer");
  auto label = take_text(data, "label");
  const std::string* algorithm_text = find_text(std::as_const(data), "algorithm");
  if (!issuer || !label || !algorithm_text) return std::unexpected(EventError::malformed());
  const auto algorithm = parse_algorithm_name(*algorithm_text);
  if (!algorithm) return std::unexpected(EventError::malformed());
  auto domains = VESTREL_TRY(take_domains(data));
  return AccountEvent{AccountAdded{std::move(*issuer), std::move(*label), std::move(secret_bytes), std::move(domains),
                                   account_id, static_cast<std::uint32_t>(*digits),
                                   static_cast<std::uint32_t>(*period), *algorithm}};
}

[[nodiscard]] std::expected<AccountEvent, EventError> read_change(std::string_view type, Json& data, const Uuid& account_id) {
  if (type == kAddedType) return read_added(data, account_id);
  if (type == kRenamedType) {
    auto issuer = take_text(data, "issuer");
    auto label = take_text(data, "label");
    if (!issuer || !label) return std::unexpected(EventError::malformed());
    auto domains = VESTREL_TRY(take_domains(data));
    return AccountEvent{AccountRenamed{account_id, std::move(*issuer), std::move(*label), std::move(domains)}};
  }
  if (type == kFavoritedType) {
    const auto found = data.find("favorite");
    if (found == data.end() || !found->is_boolean()) return std::unexpected(EventError::malformed());
    return AccountEvent{AccountFavorited{account_id, found->get<bool>()}};
  }
  return AccountEvent{AccountDeleted{account_id}};
}

}  // namespace

namespace {

// The members of "data" that some event reads, as the quick reader found them.
struct QuickData {
  enum Member : std::uint64_t {
    kAccountId = 1 << 0,
    kAlgorithm = 1 << 1,
    kDigits = 1 << 2,
    kDomains = 1 << 3,
    kFavorite = 1 << 4,
    kIssuer = 1 << 5,
    kLabel = 1 << 6,
    kPeriod = 1 << 7,
    kSecret = 1 << 8,
  };
  std::uint64_t seen = 0;
  Uuid account_id;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  std::int64_t digits = 0;
  std::int64_t period = 0;
  std::vector<std::string> domains;
  bool favorite = false;
  std::string issuer;
  std::string label;
  SecretBytes secret;

  bool has(std::uint64_t members) const { return (seen & members) == members; }
};

std::optional<Uuid> quick_uuid(JsonCursor& cursor, std::string& scratch) {
  const auto text = cursor.read_string(scratch);
  if (!text) return std::nullopt;
  return Uuid::parse(*text);
}

bool quick_domains(JsonCursor& cursor, std::vector<std::string>& out) {
  if (!cursor.take('[')) return false;
  cursor.skip_space();
  if (cursor.take(']')) return true;
  std::string scratch;
  while (true) {
    const auto text = cursor.read_string(scratch);
    if (!text) return false;
    out.emplace_back(*text);
    cursor.skip_space();
    if (cursor.take(']')) return true;
    if (!cursor.take(',')) return false;
    cursor.skip_space();
  }
}

// Decodes the Base32 text in wiped memory; the text's copy in `scratch` is wiped too.
bool quick_secret(JsonCursor& cursor, SecretBytes& out) {
  std::string scratch;
  const auto text = cursor.read_string(scratch);
  bool ok = false;
  if (text) {
    auto secret = base32_decode(*text);
    if (secret && !secret->empty()) {
      out.assign(secret->begin(), secret->end());
      ok = true;
    }
    if (secret) sodium_memzero(secret->data(), secret->size());
  }
  sodium_memzero(scratch.data(), scratch.size());
  return ok;
}

std::optional<QuickData> quick_data(JsonCursor& cursor) {
  static constexpr std::string_view kNames[] = {"account_id", "algorithm", "digits", "domains", "favorite",
                                                "issuer",     "label",     "period", "secret"};
  QuickData data;
  std::string scratch;
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t member) {
    switch (member) {
      case 0: {
        const auto id = quick_uuid(cursor, scratch);
        if (!id) return false;
        data.account_id = *id;
        return true;
      }
      case 1: {
        const auto text = cursor.read_string(scratch);
        const auto algorithm = text ? parse_algorithm_name(*text) : std::nullopt;
        if (!algorithm) return false;
        data.algorithm = *algorithm;
        return true;
      }
      case 2:
      case 7: {
        const auto number = cursor.read_i64();
        if (!number) return false;
        (member == 2 ? data.digits : data.period) = *number;
        return true;
      }
      case 3: return quick_domains(cursor, data.domains);
      case 4: {
        const auto flag = cursor.read_bool();
        if (!flag) return false;
        data.favorite = *flag;
        return true;
      }
      case 5:
      case 6: {
        const auto text = cursor.read_string(scratch);
        if (!text) return false;
        (member == 5 ? data.issuer : data.label) = *text;
        return true;
      }
      default: return quick_secret(cursor, data.secret);
    }
  });
  if (!seen) return std::nullopt;
  data.seen = *seen;
  return data;
}

std::optional<AccountEvent> quick_change(std::string_view type, QuickData& data) {
  using M = QuickData;
  if (!data.has(M::kAccountId)) return std::nullopt;
  if (type == kAddedType) {
    if (!data.has(M::kAlgorithm | M::kDigits | M::kDomains | M::kIssuer | M::kLabel | M::kPeriod | M::kSecret) ||
        (data.digits != 6 && data.digits != 8) || (data.period != 30 && data.period != 60)) {
      return std::nullopt;
    }
    return AccountEvent{AccountAdded{std::move(data.issuer), std::move(data.label), std::move(data.secret),
                                     std::move(data.domains), data.account_id, static_cast<std::uint32_t>(data.digits),
                                     static_cast<std::uint32_t>(data.period), data.algorithm}};
  }
  if (type == kRenamedType) {
    if (!data.has(M::kIssuer | M::kLabel | M::kDomains)) return std::nullopt;
    return AccountEvent{
        AccountRenamed{data.account_id, std::move(data.issuer), std::move(data.label), std::move(data.domains)}};
  }
  if (type == kFavoritedType) {
    if (!data.has(M::kFavorite)) return std::nullopt;
    return AccountEvent{AccountFavorited{data.account_id, data.favorite}};
  }
  if (type == kDeletedType) return AccountEvent{AccountDeleted{data.account_id}};
  return std::nullopt;
}

}  // namespace

std::optional<VaultEvent> quick_read_event(std::span<const std::uint8_t> plaintext) {
  static constexpr std::string_view kNames[] = {"client_id", "created_at", "data", "event_id", "type"};
  JsonCursor cursor(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
  cursor.skip_space();
  VaultEvent event;
  std::string_view type;  // one of the known type texts
  std::optional<QuickData> data;
  std::string scratch;
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t member) {
    switch (member) {
      case 0:
      case 3: {
        const auto id = quick_uuid(cursor, scratch);
        if (!id) return false;
        (member == 0 ? event.client_id : event.event_id) = *id;
        return true;
      }
      case 1: {
        const auto text = cursor.read_string(scratch);
        const auto millis = text ? parse_rfc3339_millis(*text) : std::nullopt;
        if (!millis) return false;
        event.created_at = *millis;
        return true;
      }
      case 2:
        data = quick_data(cursor);
        return data.has_value();
      default: {
        const auto text = cursor.read_string(scratch);
        if (!text) return false;
        for (const std::string_view known : {kAddedType, kRenamedType, kFavoritedType, kDeletedType}) {
          if (*text == known) type = known;
        }
        return !type.empty();  // an unknown type is the strict reader's to report
      }
    }
  });
  if (seen != 0b11111 || !cursor.finish()) return std::nullopt;
  auto change = quick_change(type, *data);
  if (!change) return std::nullopt;
  event.event = std::move(*change);
  return event;
}

std::expected<VaultEvent, EventError> parse_event_json(std::span<const std::uint8_t> plaintext) {
  if (auto quick = quick_read_event(plaintext)) return std::move(*quick);
  return parse_event_json_strictly(plaintext);
}

std::expected<VaultEvent, EventError> parse_event_json_strictly(std::span<const std::uint8_t> plaintext) {
  auto document = parse_json_strict(plaintext);
  if (!document || !document->is_object()) return std::unexpected(EventError::malformed());
  Json& root = *document;

  const auto event_id = event_uuid(root, "event_id");
  const auto client_id = event_uuid(root, "client_id");
  if (!event_id || !client_id) return std::unexpected(EventError::malformed());
  const std::string* type = find_text(std::as_const(root), "type");
  if (!type) return std::unexpected(EventError::malformed());
  if (!is_known_event_type(*type)) return std::unexpected(EventError{EventError::Kind::UnknownType, *type});
  const std::string* created_text = find_text(std::as_const(root), "created_at");
  if (!created_text) return std::unexpected(EventError::malformed());
  const auto created_at = parse_rfc3339_millis(*created_text);
  if (!created_at) return std::unexpected(EventError::malformed());
  const auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return std::unexpected(EventError::malformed());
  const auto account_id = VESTREL_TRY(event_data_account_id(*data));

  auto change = VESTREL_TRY(read_change(*type, *data, account_id));
  return VaultEvent{std::move(change), *event_id, *client_id, *created_at};
}

}  // namespace vestrel
