// The row of wrapped vault keys on the backend: fetch, create, replace.
#include <array>

#include "base/checked_math.hpp"
#include "core/events/rfc3339.hpp"
#include "core/json/record_fields.hpp"
#include "net/supabase/supabase_client.hpp"
#include "base/try.hpp"

namespace vestrel {

namespace {

constexpr std::string_view kVaultKeysPath = "/rest/v1/vault_keys";
constexpr std::string_view kRowNotFound = "notFound";

// The reply of the fetch: a JSON array of WrappedVaultKeys records; the first, or none.
[[nodiscard]] std::expected<std::optional<WrappedVaultKeys>, HttpFailure> read_fetched_rows(const HttpResponse& response) {
  auto body = VESTREL_TRY(response.json());
  if (!body.is_array()) return std::unexpected(HttpFailure{HttpFailureKind::Decode, "the vault keys reply is not an array"});
  std::optional<WrappedVaultKeys> first;
  for (const auto& element : body) {
    auto keys = WrappedVaultKeys::read_json_value(element);
    if (!keys) return std::unexpected(HttpFailure{HttpFailureKind::Decode, keys.error().description});
    if (!first) first = std::move(*keys);
  }
  return first;
}

}  // namespace

namespace {

// The row as it is sent: the signed-in user's id, the wrapped keys and when they were written.
struct VaultKeysRow {
  KdfParams password_kdf;
  std::string updated_at;
  Uuid user_id;
  SealedBlob wrapped_by_password;
  SealedBlob wrapped_by_recovery;
};

constexpr std::array<Field<VaultKeysRow>, 5> kVaultKeysRowFields = {
    record_field<&VaultKeysRow::password_kdf>("password_kdf"), string_field<&VaultKeysRow::updated_at>("updated_at"),
    uuid_field<&VaultKeysRow::user_id>("user_id"),
    record_field<&VaultKeysRow::wrapped_by_password>("wrapped_by_password"),
    record_field<&VaultKeysRow::wrapped_by_recovery>("wrapped_by_recovery")};

}  // namespace

Json vault_keys_row_json(const Uuid& user_id, const WrappedVaultKeys& keys, std::int64_t now_seconds) {
  const std::int64_t millis = checked_mul(now_seconds, 1000).value_or(0);
  const VaultKeysRow row{keys.password_kdf, format_rfc3339_millis(millis), user_id, keys.wrapped_by_password,
                         keys.wrapped_by_recovery};
  std::string text;
  write_compact_object<kVaultKeysRowFields>(text, row);
  return Json::parse(text);
}

asio::awaitable<std::expected<std::optional<WrappedVaultKeys>, BackendError>> SupabaseClient::fetch_wrapped_vault_keys() {
  auto request = co_await authorized_request(HttpMethod::Get, std::string(kVaultKeysPath));
  if (!request) co_return std::unexpected(request.error());
  // No user filter: the backend's row rules show only the signed-in user's row.
  request->append_query({{"select", "wrapped_by_password,password_kdf,wrapped_by_recovery"}, {"limit", "1"}});
  const HttpOutcome outcome = co_await web_client_->send(std::move(*request));
  if (!outcome) co_return std::unexpected(BackendError::from_transport(outcome.error()));
  if (!outcome->is_success()) co_return std::unexpected(parse_backend_error_body(*outcome));
  auto keys = read_fetched_rows(*outcome);
  if (!keys) co_return std::unexpected(BackendError::from_transport(keys.error()));
  co_return std::move(*keys);
}

asio::awaitable<std::expected<void, BackendError>> SupabaseClient::create_vault_keys(Uuid user_id, WrappedVaultKeys keys) {
  auto outcome = co_await exchange_authorized(HttpMethod::Post, std::string(kVaultKeysPath),
                                              vault_keys_row_json(user_id, keys, clock_()), "return=minimal");
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  // The body of an accepted row is not read: a 2xx status decides, also when the body broke off.
  const auto status = received_status(*outcome);
  if (status && *status >= 200 && *status <= 299) co_return std::expected<void, BackendError>();
  auto response = successful_reply(std::move(*outcome));
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return std::expected<void, BackendError>();
}

asio::awaitable<std::expected<void, BackendError>> SupabaseClient::replace_vault_keys(Uuid user_id, WrappedVaultKeys keys) {
  const std::string path = std::string(kVaultKeysPath) + "?user_id=" + form_encode("eq." + user_id.to_string());
  auto response = co_await send_authorized(HttpMethod::Patch, path, vault_keys_row_json(user_id, keys, clock_()),
                                           "return=representation");
  if (!response) co_return std::unexpected(response.error());
  auto changed = response->json_value();  // an array of any values
  if (!changed) co_return std::unexpected(BackendError::from_transport(changed.error()));
  if (!changed->is_array()) co_return std::unexpected(BackendError::invalid_reply());
  if (changed->empty()) co_return std::unexpected(BackendError::server(std::nullopt, std::string(kRowNotFound)));
  co_return std::expected<void, BackendError>();
}

}  // namespace vestrel
