#pragma once
// What the realtime channel is given: what it needs of the backend client, how it asks the worker
// for a sync, and its timings (fixed in the product, shortened by tests).
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/secret_text.hpp"

namespace vestrel {

namespace asio = boost::asio;

struct RealtimeBackend {
  std::string base_url;  // the backend's base address, no trailing "/"
  std::string anon_key;  // the publishable key
  // The current access token, refreshed first when it is close to expiry; none when no token can
  // be had (the kind of failure makes no difference to the channel). The channel keeps this
  // callable alive while an awaitable it returned is pending, so a lambda coroutine may use its
  // own captures. The token stays in zero-filling memory.
  std::function<asio::awaitable<std::optional<SecretText>>()> valid_access_token;
  // Tests only: a PEM file whose certificates alone are trusted for "wss://" instead of the
  // system's roots. Empty in the product.
  std::string test_ca_file;
};

// Asks the worker for one sync (sends WorkerCommand::SyncNow); never waits, outcome not looked at.
using RequestSync = std::function<void()>;

struct RealtimeTimings {
  std::chrono::steady_clock::duration heartbeat_interval = std::chrono::seconds(25);
  std::chrono::steady_clock::duration connect_deadline = std::chrono::seconds(15);
  std::chrono::steady_clock::duration pause_between_runs = std::chrono::seconds(60);
};

}  // namespace vestrel
