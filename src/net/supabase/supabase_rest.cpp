// The authorised operations on tables, procedures and functions.
#include "net/supabase/supabase_client.hpp"

namespace vestrel {

namespace {

constexpr std::string_view kDeletionNotConfirmed = "exclusão não confirmada";

// Only the literal true counts: false, the text "true" or a missing member do not.
bool deletion_confirmed(const Json& reply) {
  if (!reply.is_object()) return false;
  const auto deleted = reply.find("deleted");
  return deleted != reply.end() && deleted->is_boolean() && deleted->get<bool>();
}

}  // namespace

asio::awaitable<std::expected<Json, BackendError>> SupabaseClient::rpc(std::string name, Json args) {
  auto response = co_await send_authorized(HttpMethod::Post, "/rest/v1/rpc/" + name, std::move(args), "");
  if (!response) co_return std::unexpected(response.error());
  auto value = response->json();
  if (!value) co_return std::unexpected(BackendError::from_transport(value.error()));
  co_return std::move(*value);
}

asio::awaitable<std::expected<Json, BackendError>> SupabaseClient::pull_events(Json args) {
  co_return co_await rpc("pull_events", std::move(args));
}

asio::awaitable<std::expected<Json, BackendError>> SupabaseClient::push_events(Json args) {
  co_return co_await rpc("push_events", std::move(args));
}

asio::awaitable<std::expected<void, BackendError>> SupabaseClient::delete_account() {
  auto response = co_await send_authorized(HttpMethod::Post, "/functions/v1/delete-account", std::nullopt, "");
  if (!response) co_return std::unexpected(response.error());
  auto value = response->json();
  if (!value) co_return std::unexpected(BackendError::from_transport(value.error()));
  if (!deletion_confirmed(*value)) {
    co_return std::unexpected(BackendError::server(std::nullopt, std::string(kDeletionNotConfirmed)));
  }
  co_return std::expected<void, BackendError>();
}

}  // namespace vestrel
