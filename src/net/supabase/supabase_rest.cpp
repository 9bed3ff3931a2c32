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
  co_return co_await rpc_reply(std::move(name), std::move(args), JsonReading::FreeForm);
}

asio::awaitable<std::expected<Json, BackendError>> SupabaseClient::rpc_reply(std::string name, Json args,
                                                                             JsonReading reading) {
  auto outcome = co_await exchange_authorized(HttpMethod::Post, "/rest/v1/rpc/" + name, std::move(args), "",
                                              kProcedureReplyLimit);
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  auto response = successful_reply(std::move(*outcome));
  if (!response) co_return std::unexpected(std::move(response.error()));
  if (reading == JsonReading::FreeForm) {
    auto value = response->json_value();
    if (!value) co_return std::unexpected(BackendError::from_transport(value.error()));
    co_return std::move(*value);
  }
  auto records = response->json();
  if (records) co_return std::move(*records);
  // One JSON value all the same, but with a repeated member: no record reader accepts it, so it is
  // handed on as null, which each of them refuses as not the shape it expects.
  if (response->json_value()) co_return Json();
  co_return std::unexpected(BackendError::from_transport(records.error()));
}

// The replies of the sync procedures are records: a repeated member in them is refused.
asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> SupabaseClient::pull_events(std::int64_t after_seq) {
  auto reply = co_await rpc_reply("pull_events", pull_events_body(after_seq), JsonReading::Records);
  if (!reply) co_return std::unexpected(sync_error_from_backend(reply.error()));
  co_return read_pull_reply(*reply);
}

asio::awaitable<std::expected<PushReply, SyncError>> SupabaseClient::push_events(std::int64_t expected_head,
                                                                                std::vector<PushRow> rows) {
  auto reply = co_await rpc_reply("push_events", push_events_body(expected_head, rows), JsonReading::Records);
  if (!reply) co_return std::unexpected(sync_error_from_backend(reply.error()));
  co_return read_push_reply(*reply);
}

asio::awaitable<std::expected<void, BackendError>> SupabaseClient::delete_account() {
  auto response = co_await send_authorized(HttpMethod::Post, "/functions/v1/delete-account", std::nullopt, "");
  if (!response) co_return std::unexpected(response.error());
  auto value = response->json_value();
  if (!value) co_return std::unexpected(BackendError::from_transport(value.error()));
  if (!deletion_confirmed(*value)) {
    co_return std::unexpected(BackendError::server(std::nullopt, std::string(kDeletionNotConfirmed)));
  }
  co_return std::expected<void, BackendError>();
}

}  // namespace vestrel
