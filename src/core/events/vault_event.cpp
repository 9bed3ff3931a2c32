#include "core/events/vault_event.hpp"

#include "core/events/rfc3339.hpp"
#include "core/json/json_writer.hpp"
#include "core/json/strict_json.hpp"
#include "core/otp/base32.hpp"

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

std::expected<std::string, EventError> event_data_str(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::unexpected(EventError::malformed());
  return found->get<std::string>();
}

std::expected<std::int64_t, EventError> event_data_i64(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !is_json_i64(*found)) return std::unexpected(EventError::malformed());
  return found->get<std::int64_t>();
}

std::expected<Uuid, EventError> event_uuid(const Json& object, std::string_view key) {
  auto text = event_data_str(object, key);
  if (!text) return std::unexpected(text.error());
  auto id = Uuid::parse(*text);
  if (!id) return std::unexpected(EventError::malformed());
  return *id;
}

std::expected<Uuid, EventError> event_data_account_id(const Json& data) { return event_uuid(data, "account_id"); }

std::expected<std::vector<std::string>, EventError> event_data_domains(const Json& data) {
  const auto found = data.find("domains");
  if (found == data.end() || !found->is_array()) return std::unexpected(EventError::malformed());
  std::vector<std::string> domains;
  domains.reserve(found->size());
  for (const auto& element : *found) {  // stops at the first element that is not a string
    if (!element.is_string()) return std::unexpected(EventError::malformed());
    domains.push_back(element.get<std::string>());
  }
  return domains;
}

namespace {

std::expected<AccountEvent, EventError> read_added(const Json& data, const Uuid& account_id) {
  auto secret_text = event_data_str(data, "secret");
  if (!secret_text) return std::unexpected(secret_text.error());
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
  auto issuer = event_data_str(data, "issuer");
  auto label = event_data_str(data, "label");
  auto algorithm_text = event_data_str(data, "algorithm");
  if (!issuer || !label || !algorithm_text) return std::unexpected(EventError::malformed());
  const auto algorithm = parse_algorithm_name(*algorithm_text);
  if (!algorithm) return std::unexpected(EventError::malformed());
  auto domains = event_data_domains(data);
  if (!domains) return std::unexpected(domains.error());
  return AccountEvent{AccountAdded{std::move(*issuer), std::move(*label), std::move(secret_bytes), std::move(*domains),
                                   account_id, static_cast<std::uint32_t>(*digits),
                                   static_cast<std::uint32_t>(*period), *algorithm}};
}

std::expected<AccountEvent, EventError> read_change(std::string_view type, const Json& data, const Uuid& account_id) {
  if (type == kAddedType) return read_added(data, account_id);
  if (type == kRenamedType) {
    auto issuer = event_data_str(data, "issuer");
    auto label = event_data_str(data, "label");
    if (!issuer || !label) return std::unexpected(EventError::malformed());
    auto domains = event_data_domains(data);
    if (!domains) return std::unexpected(domains.error());
    return AccountEvent{AccountRenamed{account_id, std::move(*issuer), std::move(*label), std::move(*domains)}};
  }
  if (type == kFavoritedType) {
    const auto found = data.find("favorite");
    if (found == data.end() || !found->is_boolean()) return std::unexpected(EventError::malformed());
    return AccountEvent{AccountFavorited{account_id, found->get<bool>()}};
  }
  return AccountEvent{AccountDeleted{account_id}};
}

}  // namespace

std::expected<VaultEvent, EventError> parse_event_json(std::span<const std::uint8_t> plaintext) {
  auto document = parse_json_strict(plaintext);
  if (!document || !document->is_object()) return std::unexpected(EventError::malformed());
  const Json& root = *document;

  const auto event_id = event_uuid(root, "event_id");
  const auto client_id = event_uuid(root, "client_id");
  if (!event_id || !client_id) return std::unexpected(EventError::malformed());
  const auto type = event_data_str(root, "type");
  if (!type) return std::unexpected(type.error());
  if (!is_known_event_type(*type)) return std::unexpected(EventError{EventError::Kind::UnknownType, *type});
  const auto created_text = event_data_str(root, "created_at");
  if (!created_text) return std::unexpected(created_text.error());
  const auto created_at = parse_rfc3339_millis(*created_text);
  if (!created_at) return std::unexpected(EventError::malformed());
  const auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return std::unexpected(EventError::malformed());
  const auto account_id = event_data_account_id(*data);
  if (!account_id) return std::unexpected(account_id.error());

  auto change = read_change(*type, *data, *account_id);
  if (!change) return std::unexpected(change.error());
  return VaultEvent{std::move(*change), *event_id, *client_id, *created_at};
}

}  // namespace vestrel
