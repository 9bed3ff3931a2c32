#include "net/realtime/realtime_backend_of.hpp"

namespace vestrel {

RealtimeBackend realtime_backend_of(std::shared_ptr<SupabaseClient> client) {
  // Named before use: GCC 12 mishandles a capturing lambda written inside a co_await expression.
  auto valid_access_token = [client]() -> asio::awaitable<std::optional<SecretText>> {
    auto token = co_await client->valid_access_token();
    if (!token) co_return std::nullopt;
    co_return std::move(*token);
  };
  return RealtimeBackend{client->base_url(), client->anon_key(), std::move(valid_access_token), {}};
}

}  // namespace vestrel
