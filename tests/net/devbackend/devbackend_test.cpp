// The stand-in backend answers as the hosted service does where the client and later tests rely
// on it: the gateway, rotating refresh tokens, PKCE flow states, the table's error codes, the
// database's JSON layout, and state that survives a restart.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <filesystem>

#include "devbackend/dev_backend.hpp"
#include "devbackend/jsonb_text.hpp"
#include "net/http/http_client.hpp"
#include "net/supabase/pkce.hpp"

namespace vestrel::devbackend {
namespace {

// Each test starts a backend on an in-memory database with e-mail printing off; tests move its
// clock and read codes and links from its mailbox.
class StandIn : public ::testing::Test {
 protected:
  void SetUp() override { start(":memory:"); }

  // Replaces the running backend; StateSurvivesARestart resets the old one before starting again
  // on the same file.
  void start(const std::string& database) {
    DevBackendOptions options;
    options.database = database;
    options.print_emails = false;
    backend = DevBackend::start(options).value();
  }

  struct Reply {
    long status;
    nlohmann::json body;
  };

  // Sends one request: with_key false leaves out the apikey header, an empty key means the
  // anonymous key, and a token becomes a Bearer header. A non-empty body is parsed without
  // exceptions, so a body that is not JSON gives a discarded value; an empty body leaves null.
  Reply send(HttpMethod method, const std::string& target, std::optional<nlohmann::json> body = std::nullopt,
             std::optional<std::string> token = std::nullopt, bool with_key = true, std::string key = "") {
    HttpRequest request(method, backend->base_url() + target);
    if (with_key) request.set_header("apikey", key.empty() ? backend->anon_key() : key);
    if (token) request.set_header("Authorization", "Bearer " + *token);
    if (body) request.set_json_body(*body);
    auto outcome = http->perform(request, {});
    EXPECT_TRUE(outcome.has_value());
    Reply reply{outcome->status, nullptr};
    if (!outcome->body.empty()) reply.body = nlohmann::json::parse(outcome->body, nullptr, false);
    return reply;
  }

  // Signs in by code; the token reply.
  nlohmann::json sign_in(const std::string& email, const std::string& challenge = "") {
    nlohmann::json otp{{"email", email}, {"create_user", true}};
    if (!challenge.empty()) otp.update({{"code_challenge", challenge}, {"code_challenge_method", "S256"}});
    EXPECT_EQ(send(HttpMethod::Post, "/auth/v1/otp?redirect_to=vestrel%3A%2F%2Fauth-callback", otp).status, 200);
    const auto code = backend->mailbox().last_to(email)->code;
    auto reply = send(HttpMethod::Post, "/auth/v1/verify", nlohmann::json{{"email", email}, {"token", code}, {"type", "email"}});
    EXPECT_EQ(reply.status, 200);
    return reply.body;
  }

  Reply refresh(const std::string& token) {
    return send(HttpMethod::Post, "/auth/v1/token?grant_type=refresh_token", nlohmann::json{{"refresh_token", token}});
  }

  // Declared before http, so the pool exists when the client is created with it.
  asio::thread_pool pool{1};
  std::shared_ptr<HttpClient> http = HttpClient::create(HttpClientConfig{"test", {}, std::chrono::seconds(10), false, ""}, pool).value();
  std::unique_ptr<DevBackend> backend;
};

// Without an apikey the gateway answers 401 with one message, and with a wrong one another; an
// apikey query parameter works in place of the header.
TEST_F(StandIn, GatewayChecksTheApiKey) {
  auto missing = send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, std::nullopt, false);
  EXPECT_EQ(missing.status, 401);
  EXPECT_EQ(missing.body, (nlohmann::json{{"message", "No API key found in request"}}));
  auto wrong = send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, std::nullopt, true, "other");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, (nlohmann::json{{"message", "Invalid API key"}}));
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys?apikey=" + backend->anon_key(), std::nullopt, std::nullopt, false).status, 200);
}

TEST_F(StandIn, CodeRequestsAreRateLimitedPerAddress) {
  sign_in("a@example.com");
  auto again = send(HttpMethod::Post, "/auth/v1/otp", nlohmann::json{{"email", "a@example.com"}});
  // A second code request for the same address right after signing in is refused with 429; another
  // address is not affected.
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.body["error_code"], "over_email_send_rate_limit");
  EXPECT_EQ(again.body["code"], 429);
  EXPECT_EQ(send(HttpMethod::Post, "/auth/v1/otp", nlohmann::json{{"email", "b@example.com"}}).status, 200);
  // 60 seconds later the same address may ask again.
  backend->clock().advance(60);
  EXPECT_EQ(send(HttpMethod::Post, "/auth/v1/otp", nlohmann::json{{"email", "a@example.com"}}).status, 200);
  const auto used = sign_in("c@example.com");
  // A code already used in sign_in is refused on its second use.
  auto reused = send(HttpMethod::Post, "/auth/v1/verify",
                     nlohmann::json{{"email", "c@example.com"}, {"token", backend->mailbox().last_to("c@example.com")->code}, {"type", "email"}});
  EXPECT_EQ(reused.status, 403);
  EXPECT_EQ(reused.body["error_code"], "otp_expired");
  EXPECT_EQ(reused.body["msg"], "Token has expired or is invalid");
  EXPECT_EQ(used["token_type"], "bearer");
  EXPECT_EQ(used["user"]["aud"], "authenticated");
}

TEST_F(StandIn, RefreshTokensRotateOnce) {
  const auto parent = sign_in("d@example.com")["refresh_token"].get<std::string>();
  auto first = refresh(parent);
  ASSERT_EQ(first.status, 200);
  const auto child = first.body["refresh_token"].get<std::string>();
  EXPECT_NE(child, parent);
  // The parent again within 10 s (a lost reply): the current child, not a new one.
  auto repeat = refresh(parent);
  ASSERT_EQ(repeat.status, 200);
  EXPECT_EQ(repeat.body["refresh_token"], child);
  // Later, reuse is taken as theft: refused and the whole session revoked.
  backend->clock().advance(11);
  auto stolen = refresh(parent);
  EXPECT_EQ(stolen.status, 400);
  EXPECT_EQ(stolen.body["error_code"], "refresh_token_already_used");
  auto revoked = refresh(child);
  EXPECT_EQ(revoked.status, 400);
  EXPECT_EQ(revoked.body["error_code"], "refresh_token_not_found");
  // An access token outlives its session until it expires, as the hosted service's do.
  const auto access = first.body["access_token"].get<std::string>();
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, access).status, 200);
  // 3600 seconds later the same access token is refused with code PGRST303 in the body.
  backend->clock().advance(3600);
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, access).body["code"], "PGRST303");
}

TEST_F(StandIn, PkceFlowStates) {
  const auto pair = make_pkce_pair();
  sign_in("e@example.com", pair.challenge);
  // Each advance moves the clock past the 60-second limit between code requests for one address.
  backend->clock().advance(61);
  // A redirect that is not allowed falls back to the site address, which the program refuses.
  ASSERT_EQ(send(HttpMethod::Post, "/auth/v1/otp?redirect_to=x", nlohmann::json{{"email", "e@example.com"}, {"code_challenge", pair.challenge}, {"code_challenge_method", "s256"}}).status, 200);
  EXPECT_TRUE(backend->mailbox().last_to("e@example.com")->link.starts_with("http://localhost:3000?code="));
  backend->clock().advance(61);
  // An allowed redirect, with the method written s256 in lower case, gives a link into the app
  // carrying the code.
  ASSERT_EQ(send(HttpMethod::Post, "/auth/v1/otp?redirect_to=vestrel%3A%2F%2Fauth-callback", nlohmann::json{{"email", "e@example.com"}, {"code_challenge", pair.challenge}, {"code_challenge_method", "s256"}}).status, 200);
  const auto link = backend->mailbox().last_to("e@example.com")->link;
  ASSERT_TRUE(link.starts_with("vestrel://auth-callback?code="));
  // The code is taken from after code= to the end of the link.
  const auto code = link.substr(link.find("code=") + 5);
  const auto exchange = [&](const std::string& auth_code, const std::string& verifier) {
    return send(HttpMethod::Post, "/auth/v1/token?grant_type=pkce", nlohmann::json{{"auth_code", auth_code}, {"code_verifier", verifier}});
  };
  // An unknown code gives 404 flow_state_not_found, a verifier from another pair gives
  // bad_code_verifier, the right one gives 200, and the same code again gives 404.
  EXPECT_EQ(exchange("unknown", pair.verifier).body["error_code"], "flow_state_not_found");
  EXPECT_EQ(exchange("unknown", pair.verifier).status, 404);
  EXPECT_EQ(exchange(code, make_pkce_pair().verifier).body["error_code"], "bad_code_verifier");
  EXPECT_EQ(exchange(code, pair.verifier).status, 200);
  EXPECT_EQ(exchange(code, pair.verifier).status, 404);  // used up

  backend->clock().advance(61);
  ASSERT_EQ(send(HttpMethod::Post, "/auth/v1/otp?redirect_to=x", nlohmann::json{{"email", "e@example.com"}, {"code_challenge", pair.challenge}, {"code_challenge_method", "S256"}}).status, 200);
  // 301 seconds after the code was sent, the exchange gives 422 flow_state_expired instead of 404.
  backend->clock().advance(301);
  const auto expired_link = backend->mailbox().last_to("e@example.com")->link;
  auto expired = exchange(expired_link.substr(expired_link.find("code=") + 5), pair.verifier);
  EXPECT_EQ(expired.status, 422);
  EXPECT_EQ(expired.body["error_code"], "flow_state_expired");
}

TEST_F(StandIn, TableErrorsAndJsonLayout) {
  const auto session = sign_in("f@example.com");
  const auto token = session["access_token"].get<std::string>();
  const auto user_id = session["user"]["id"].get<std::string>();
  const nlohmann::json row{{"user_id", user_id},
                           {"wrapped_by_password", {{"v", 1}, {"ct", "AA=="}, {"alg", "x"}, {"nonce", "AQ=="}}},
                           {"password_kdf", {{"alg", "argon2id13"}, {"salt", "Ag=="}, {"opslimit", 3}, {"memlimit", 8}}},
                           {"wrapped_by_recovery", nlohmann::json::object()}};
  EXPECT_EQ(send(HttpMethod::Post, "/rest/v1/vault_keys", row, token).status, 201);
  auto duplicate = send(HttpMethod::Post, "/rest/v1/vault_keys", row, token);
  // A second insert of the same user's row gives 409, code 23505, and both hint and details
  // fields.
  EXPECT_EQ(duplicate.status, 409);
  EXPECT_EQ(duplicate.body["code"], "23505");
  EXPECT_TRUE(duplicate.body.contains("hint") && duplicate.body.contains("details"));

  // The raw body shows the layout: the outer array is compact, while the stored object uses ", "
  // and ": " and orders its keys v, ct, alg, nonce, shorter keys first.
  HttpRequest get(HttpMethod::Get, backend->base_url() + "/rest/v1/vault_keys?select=user_id,wrapped_by_password");
  get.set_header("apikey", backend->anon_key()).set_header("Authorization", "Bearer " + token);
  EXPECT_EQ(http->perform(get, {})->body, R"([{"user_id":")" + user_id +
                                              R"(","wrapped_by_password":{"v": 1, "ct": "AA==", "alg": "x", "nonce": "AQ=="}}])");

  // An unknown select column gives code 42703, an unknown body column PGRST204, and an unknown rpc
  // function PGRST202.
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys?select=nope", std::nullopt, token).body["code"], "42703");
  EXPECT_EQ(send(HttpMethod::Post, "/rest/v1/vault_keys", nlohmann::json{{"other", 1}}, token).body["code"], "PGRST204");
  EXPECT_EQ(send(HttpMethod::Post, "/rest/v1/rpc/pull_events", nlohmann::json::object(), token).body["code"], "PGRST202");
  // A malformed token is refused even with a valid apikey; with no token the request runs as
  // anonymous and sees no rows.
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, "bad").status, 401);
  auto anonymous = send(HttpMethod::Get, "/rest/v1/vault_keys");
  EXPECT_EQ(anonymous.status, 200);
  EXPECT_EQ(anonymous.body, nlohmann::json::array());

  // Another signed-in user sees none of the first user's rows.
  const auto other = sign_in("g@example.com")["access_token"].get<std::string>();
  EXPECT_EQ(send(HttpMethod::Get, "/rest/v1/vault_keys", std::nullopt, other).body, nlohmann::json::array());
  auto patched = send(HttpMethod::Patch, "/rest/v1/vault_keys?user_id=eq." + user_id, nlohmann::json{{"password_kdf", 1}}, other);
  EXPECT_EQ(patched.status, 204);  // the row rules hide the row: nothing changed
  // The function route answers a bad token with a numeric 401 code and the message Invalid JWT.
  EXPECT_EQ(send(HttpMethod::Post, "/functions/v1/delete-account", std::nullopt, "bad").body,
            (nlohmann::json{{"code", 401}, {"message", "Invalid JWT"}}));
}

TEST(JsonbText, DatabaseLayout) {
  const auto value = nlohmann::json::parse(R"({"nonce":"n","v":1,"ct":"c","alg":"a","list":[1,{"bb":2,"a":[]}]})");
  // Keys are ordered shorter first at every level: v, ct, alg, list, nonce outside and a, bb
  // inside; arrays keep their order, and the separators are ", " and ": ".
  EXPECT_EQ(jsonb_text(value), R"({"v": 1, "ct": "c", "alg": "a", "list": [1, {"a": [], "bb": 2}], "nonce": "n"})");
}

TEST_F(StandIn, StateSurvivesARestart) {
  // A file name with the process id keeps concurrent runs apart, and any file left from before is
  // removed.
  const auto path = std::filesystem::temp_directory_path() / ("vestrel-standin-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  // The in-memory backend from SetUp is dropped before starting on the file.
  backend.reset();
  start(path.string());
  const auto session = sign_in("h@example.com");
  const auto token = session["access_token"].get<std::string>();
  const nlohmann::json row{{"user_id", session["user"]["id"]}, {"wrapped_by_password", 1}, {"password_kdf", 2}, {"wrapped_by_recovery", 3}};
  ASSERT_EQ(send(HttpMethod::Post, "/rest/v1/vault_keys", row, token).status, 201);
  backend.reset();
  start(path.string());
  // After a restart on the same file, the row is still there and the old refresh token still
  // works.
  auto rows = send(HttpMethod::Get, "/rest/v1/vault_keys?select=password_kdf", std::nullopt, token);
  EXPECT_EQ(rows.body, (nlohmann::json::parse(R"([{"password_kdf":2}])")));
  EXPECT_EQ(refresh(session["refresh_token"].get<std::string>()).status, 200);
  backend.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace vestrel::devbackend
