/*
 * Checks the backend HTTP settings: when plain http is allowed, the fixed user agent and
 * time-outs, how environment variables override the base URL and key, and how PKCE verifiers and
 * challenges are made.
 */
#include "net/supabase/backend_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "net/supabase/pkce.hpp"

namespace vestrel {
namespace {

TEST(BackendConfig, PlainHttpOnlyForTheLoopbackHost) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:54321", true},
      {"http://localhost", true},
      {"http://localhost:54321/base", true},
      {"http://localhost.example.org", false},  // passes a text-prefix test
      {"http://localhost@example.org", false},
      {"http://127.0.0.1.nip.io", false},  // Boost.URL alone reads host 127.0.0.1 here
      {"http://127.0.0.1x", false},
      {"http://127.0.0.10", false},
      {"HTTP://LOCALHOST", false},
      {"http://[::1]:54321", false},
      {"https://127.0.0.1", false},  // HTTPS needs no exception
      {"http://example.org", false},
      {"http:/localhost", false},
      {"localhost", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(plain_http_allowed(url), allowed) << url;
    // https_only is always the inverse of the plain-http check for the same URL.
    EXPECT_EQ(backend_http_client_config(url).https_only, !allowed) << url;
  }
  const auto config = backend_http_client_config("https://x.supabase.co");
  EXPECT_EQ(config.user_agent, "Vestrel-Windows/1.0.0");
  // The one version constant the user agent is built from.
  EXPECT_EQ(kVestrelVersion, "1.0.0");
  EXPECT_EQ(config.user_agent, "Vestrel-Windows/" + std::string(kVestrelVersion));
  EXPECT_EQ(config.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(config.total_timeout, std::chrono::seconds(30));
}

TEST(BackendConfig, Environment) {
  EXPECT_EQ(kBuiltInBackendUrl.size(), 40u);
  EXPECT_EQ(kBuiltInAnonKey.size(), 46u);
  // Every trailing slash is removed, so "///" leaves an empty string.
  EXPECT_EQ(trim_trailing_slashes("http://127.0.0.1:5/"), "http://127.0.0.1:5");
  EXPECT_EQ(trim_trailing_slashes("///"), "");

  ::unsetenv("VESTREL_SUPABASE_URL");
  ::unsetenv("VESTREL_SUPABASE_ANON_KEY");
  // With both variables unset, the built-in values are used.
  auto config = BackendConfig::from_environment();
  EXPECT_EQ(config.base_url, kBuiltInBackendUrl);
  EXPECT_EQ(config.anon_key, kBuiltInAnonKey);

  ::setenv("VESTREL_SUPABASE_URL", "http://127.0.0.1:54321//", 1);
  ::setenv("VESTREL_SUPABASE_ANON_KEY", " key with spaces ", 1);
  // The URL loses its trailing slashes, but the key keeps its spaces.
  config = BackendConfig::from_environment();
  EXPECT_EQ(config.base_url, "http://127.0.0.1:54321");
  EXPECT_EQ(config.anon_key, " key with spaces ");  // used unchanged

  ::setenv("VESTREL_SUPABASE_URL", "http://127.0.0.1/\xff", 1);  // not UTF-8: counts as unset
  ::setenv("VESTREL_SUPABASE_ANON_KEY", "", 1);                  // empty: used as it is
  // A URL that is not UTF-8 falls back to the built-in value, while an empty key counts as set.
  config = BackendConfig::from_environment();
  EXPECT_EQ(config.base_url, kBuiltInBackendUrl);
  EXPECT_EQ(config.anon_key, "");
  ::unsetenv("VESTREL_SUPABASE_URL");
  ::unsetenv("VESTREL_SUPABASE_ANON_KEY");
}

// RFC 7636 appendix B.
TEST(Pkce, Rfc7636Example) {
  // Checks the challenge derivation against a fixed verifier and challenge pair.
  EXPECT_EQ(pkce_challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const auto pair = make_pkce_pair();
  // The verifier is 43 characters drawn only from the base64url alphabet, without padding, and a
  // second pair gets a different verifier.
  EXPECT_EQ(pair.verifier.size(), 43u);
  EXPECT_EQ(pair.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(pair.challenge, pkce_challenge_for(pair.verifier));
  EXPECT_NE(make_pkce_pair().verifier, pair.verifier);
}

}  // namespace
}  // namespace vestrel
