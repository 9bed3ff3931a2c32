/*
 * Builds the backend settings: the address and key, taken from the environment or the built-in
 * values, and the HTTP client settings, whose HTTPS-only flag comes from plain_http_allowed.
 */
#include "net/supabase/backend_config.hpp"

#include <boost/url/parse.hpp>
#include <cstdlib>
#include <optional>

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // An unset or non-UTF-8 variable falls back to the built-in value; an empty value is kept.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

BackendConfig BackendConfig::from_environment() {
  const auto url = environment_text("VESTREL_SUPABASE_URL");
  const auto key = environment_text("VESTREL_SUPABASE_ANON_KEY");
  return BackendConfig{trim_trailing_slashes(url ? *url : kBuiltInBackendUrl),
                       key ? *key : std::string(kBuiltInAnonKey)};
}

std::string trim_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

bool plain_http_allowed(std::string_view base_url) {
  const auto parsed = boost::urls::parse_absolute_uri(base_url);
  if (!parsed || parsed->scheme() != "http" || !parsed->has_authority()) return false;
  // Boost.URL 1.81 reads "http://127.0.0.1.example.org" as host 127.0.0.1 followed by the path
  // ".example.org", while libcurl connects to the whole name: after the authority a path must
  // begin with "/".
  const auto path = parsed->encoded_path();
  if (!path.empty() && path.front() != '/') return false;
  const auto host = parsed->encoded_host();
  return host == "127.0.0.1" || host == "localhost";
}

HttpClientConfig backend_http_client_config(std::string_view base_url) {
  HttpClientConfig config;
  config.user_agent = std::string(kBackendUserAgent);
  config.connect_timeout = std::chrono::seconds(10);
  config.total_timeout = std::chrono::seconds(30);
  // Any address that is not allowed plain HTTP, including one that fails to parse, gets
  // https_only.
  config.https_only = !plain_http_allowed(base_url);
  return config;
}

}  // namespace vestrel
