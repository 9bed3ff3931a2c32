#pragma once
// Where the backend is and how the program talks to it: the base address and publishable key
// (built in, overridden by "VESTREL_SUPABASE_URL" and "VESTREL_SUPABASE_ANON_KEY") and the
// settings of the backend client's HTTP client.
#include <string>
#include <string_view>

#include "base/version.hpp"
#include "net/http/http_client.hpp"

namespace vestrel {

// The hosted project's address and its publishable key. The key is public by design: it only
// identifies the project to the gateway; every user's data is guarded by their own session.
inline constexpr std::string_view kBuiltInBackendUrl = "https://vestrelauthvaultsync.supabase.co";
inline constexpr std::string_view kBuiltInAnonKey = "sb_publishable_VestrelDesktopPublicKey_2024abc";

inline constexpr std::string_view kBackendUserAgent = kVestrelUserAgent;

struct BackendConfig {
  std::string base_url;  // without trailing "/"
  std::string anon_key;  // used unchanged

  // Each variable counts when it is set and valid UTF-8 (an empty value included).
  static BackendConfig from_environment();
};

// Removes every "/" at the end.
std::string trim_trailing_slashes(std::string_view url);

// Plain HTTP is allowed only for a base address whose scheme is "http" and whose parsed host is
// exactly "127.0.0.1" or "localhost": a text-prefix test would also let "http://localhost.example.org"
// or "http://localhost@example.org" through.
bool plain_http_allowed(std::string_view base_url);

// 10 s to connect, 30 s per request, the program's user agent, HTTPS unless plain_http_allowed.
HttpClientConfig backend_http_client_config(std::string_view base_url);

}  // namespace vestrel
