// Sign-out, remote procedures and account deletion against the stand-in, and how every
// operation behaves when the backend cannot be reached or answers badly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devbackend/self_signed.hpp"
#include "net/support/backend_fixture.hpp"

namespace vestrel::test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLogout = "POST /auth/v1/logout";
constexpr const char* kDelete = "POST /functions/v1/delete-account";

using Operations = BackendFixture;

TEST_F(Operations, SignOutTellsTheBackendAndClearsTheSession) {
  sign_in("lia@example.com");
  const auto token = std::string(client->current_session()->access_token.view());
  const auto refresh = std::string(client->current_session()->refresh_token.view());
  hook_calls.clear();
  run(client->sign_out());
  const auto logout = backend->requests().on(kLogout).at(0);
  EXPECT_EQ(logout.target, "/auth/v1/logout?scope=local");
  EXPECT_EQ(logout.header("authorization"), "Bearer " + token);
  EXPECT_FALSE(client->current_session().has_value());
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_FALSE(hook_calls[0].refresh_token.has_value());
  EXPECT_TRUE(hook_calls[0].stored_refresh_token_at_call.has_value());  // told before the session went
  // The backend revoked the session, but as on the hosted service its access token still opens
  // the tables until it expires; its refresh token is gone at once.
  auto stale = make_client(backend->base_url(), Session{SecretText(token), SecretText("r"), unix_now_seconds() + 3600, {}, ""});
  EXPECT_TRUE(run(stale->fetch_wrapped_vault_keys()).has_value());
  EXPECT_EQ(backend->store().refresh(std::string(refresh)).first, devbackend::RefreshResult::NotFound);
  backend->clock().advance(3600);
  EXPECT_EQ(run(stale->fetch_wrapped_vault_keys()).error().kind, BackendError::NotAuthenticated);
}

TEST_F(Operations, SignOutWithoutSessionOrOfflineStillClears) {
  run(client->sign_out());
  EXPECT_EQ(backend->requests().count(), 0u);
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_FALSE(hook_calls[0].refresh_token.has_value());

  sign_in("mia@example.com");
  backend->faults().set(kLogout, Fault::reply(500, "{}"));
  run(client->sign_out());
  EXPECT_FALSE(client->current_session().has_value());

  auto offline = make_client(closed_port_url(), Session{SecretText("a"), SecretText("r"), unix_now_seconds() + 3600, {}, ""});
  run(offline->sign_out());
  EXPECT_FALSE(offline->current_session().has_value());
}

TEST_F(Operations, RemoteProcedures) {
  sign_in("nina@example.com");
  backend->router().add_procedure("echo", [](const devbackend::Caller& caller, const nlohmann::json& args,
                                             devbackend::BackendStore&) {
    return devbackend::json_reply(200, {{"args", args}, {"user", caller.user_id}});
  });
  auto echoed = run(client->rpc("echo", Json{{"b", 1}, {"a", "x,y"}}));
  ASSERT_TRUE(echoed.has_value()) << echoed.error().fmt_debug();
  EXPECT_EQ((*echoed)["args"], (Json{{"a", "x,y"}, {"b", 1}}));
  EXPECT_EQ(backend->requests().on("POST /rest/v1/rpc/echo").at(0).body, R"({"a":"x,y","b":1})");

  auto unknown = run(client->rpc("no_such_procedure", Json{{"after_seq", 0}}));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "PGRST202");

  backend->faults().set("POST /rest/v1/rpc/echo", Fault::reply(200, "not json"));
  EXPECT_EQ(run(client->rpc("echo", Json::object())).error(), BackendError::invalid_reply());
  backend->faults().set("POST /rest/v1/rpc/echo", Fault::reply(403, R"({"code":42501,"message":"denied"})"));
  EXPECT_EQ(run(client->rpc("echo", Json::object())).error().kind, BackendError::NotAuthenticated);
  backend->faults().set("POST /rest/v1/rpc/echo", Fault::reply(401, R"({"code":"P0001","message":"x"})"));
  EXPECT_EQ(run(client->rpc("echo", Json::object())).error().kind, BackendError::NotAuthenticated);

  // A procedure's reply is a free-form value: a repeated key keeps its last value.
  backend->faults().set("POST /rest/v1/rpc/echo", Fault::reply(200, R"({"a":1,"b":{"c":2,"c":3},"a":4})"));
  EXPECT_EQ(run(client->rpc("echo", Json::object())).value(), (Json{{"a", 4}, {"b", {{"c", 3}}}}));
}

// Procedure replies may be large (a page of pulled events runs to tens of megabytes); sign-in and
// the other small replies are cut off at 1 MiB, and the exchange is Offline.
TEST_F(Operations, ReplySizeLimits) {
  sign_in("noa@example.com");
  const std::string big = "\"" + std::string(2 << 20, 'x') + "\"";
  backend->faults().set("POST /rest/v1/rpc/echo", Fault::reply(200, big));
  EXPECT_EQ(run(client->rpc("echo", Json::object())).value().get<std::string>().size(), std::size_t{2} << 20);
  backend->faults().set("GET /rest/v1/vault_keys", Fault::reply(200, "[" + big + "]"));
  EXPECT_EQ(run(client->fetch_wrapped_vault_keys()).error().kind, BackendError::Offline);
  backend->faults().set("POST /auth/v1/verify", Fault::reply(200, big));
  EXPECT_EQ(run(client->verify_email_code("noa@example.com", "123456")).error().kind, BackendError::Offline);
}

// The sync procedures' replies are records: a repeated member in a row or in the push reply is
// refused.
TEST_F(Operations, SyncRepliesRefuseRepeatedMembers) {
  sign_in("nuno@example.com");
  const std::string row = R"("event_id":"0190a3c2-7b1e-7c3d-8e4f-123456789abc",)"
                          R"("client_id":"0190a3c2-7b1e-7c3d-8e4f-cba987654321","blob":"e30=")";
  backend->faults().set("POST /rest/v1/rpc/pull_events", Fault::reply(200, "[{\"seq\":1," + row + "}]").once());
  EXPECT_EQ(run(client->pull_events(0)).value().size(), 1u);
  backend->faults().set("POST /rest/v1/rpc/pull_events",
                        Fault::reply(200, "[{\"seq\":1,\"seq\":1," + row + "}]").once());
  EXPECT_EQ(run(client->pull_events(0)).error(), SyncError::text("linha de pull malformada"));
  backend->faults().set("POST /rest/v1/rpc/push_events",
                        Fault::reply(200, R"({"head":1,"status":"ok","head":2})").once());
  EXPECT_FALSE(run(client->push_events(0, {})).has_value());
}

TEST_F(Operations, DeleteAccount) {
  sign_in("olga@example.com");
  for (const char* body : {R"({"deleted":false})", R"({"deleted":"true"})", R"({})", R"([true])"}) {
    backend->faults().set(kDelete, Fault::reply(200, body).once());
    EXPECT_EQ(run(client->delete_account()).error(), BackendError::server(std::nullopt, "exclusão não confirmada"))
        << body;
  }
  backend->faults().set(kDelete, Fault::reply(200, "deleted").once());
  EXPECT_EQ(run(client->delete_account()).error(), BackendError::invalid_reply());
  // The function's reply is a free-form value: the last "deleted" counts.
  backend->faults().set(kDelete, Fault::reply(200, R"({"deleted":true,"deleted":false})").once());
  EXPECT_EQ(run(client->delete_account()).error(), BackendError::server(std::nullopt, "exclusão não confirmada"));
  backend->faults().set(kDelete, Fault::reply(200, R"({"deleted":false,"deleted":true})").once());
  EXPECT_TRUE(run(client->delete_account()).has_value());
  EXPECT_TRUE(client->current_session().has_value());  // a faked reply: the account is still there

  // Deleting the account deletes its events too.
  const std::string blob = "e30=";
  const std::vector<PushRow> rows = {PushRow{{blob.begin(), blob.end()}, new_uuid_v7(), new_uuid_v4()}};
  ASSERT_TRUE(run(client->push_events(0, rows)).has_value());
  const std::string user_id = client->current_session()->user_id.to_string();
  ASSERT_EQ(backend->events().head(user_id), 1);
  ASSERT_TRUE(run(client->delete_account()).has_value());
  EXPECT_TRUE(backend->requests().on(kDelete).back().header("authorization").has_value());
  EXPECT_EQ(backend->events().head(user_id), 0);
  // The account is gone: its token is refused by the function gateway.
  EXPECT_EQ(run(client->delete_account()).error().kind, BackendError::NotAuthenticated);
}

// With nothing listening, every operation is Offline and the session is kept.
TEST_F(Operations, OfflineForEveryOperation) {
  sign_in("paulo@example.com");
  auto session = client->current_session().value();
  auto offline = make_client(closed_port_url(), session);
  const auto offline_error = BackendError::of(BackendError::Offline);
  EXPECT_EQ(run(offline->send_email_code("paulo@example.com")).error(), offline_error);
  EXPECT_EQ(run(offline->verify_email_code("paulo@example.com", "123456")).error(), offline_error);
  EXPECT_EQ(run(offline->fetch_wrapped_vault_keys()).error(), offline_error);
  EXPECT_EQ(run(offline->create_vault_keys(session.user_id, WrappedVaultKeys{})).error(), offline_error);
  EXPECT_EQ(run(offline->replace_vault_keys(session.user_id, WrappedVaultKeys{})).error(), offline_error);
  EXPECT_EQ(run(offline->rpc("push_events", Json::object())).error(), offline_error);
  EXPECT_EQ(run(offline->delete_account()).error(), offline_error);
  EXPECT_TRUE(offline->current_session().has_value());

  session.expires_at = unix_now_seconds() + 5;  // needs a refresh, which cannot be sent
  offline->set_session(session);
  EXPECT_EQ(run(offline->valid_access_token()).error(), offline_error);
  EXPECT_EQ(offline->current_session()->refresh_token, session.refresh_token);
}

// A reply slower than the time-out, a body cut midway or a connection closed after the change
// was made are Offline, never an invalid reply.
TEST_F(Operations, BrokenExchangesAreOffline) {
  sign_in("quim@example.com");
  auto impatient = make_client(backend->base_url(), client->current_session(), 300ms);
  const std::string route = "POST /rest/v1/rpc/echo";
  backend->router().add_procedure("echo", [](const devbackend::Caller&, const nlohmann::json& args,
                                             devbackend::BackendStore&) { return devbackend::json_reply(200, args); });
  const std::vector<Fault> faults = {
      Fault::delayed(2s),
      Fault::hanging(),
      Fault::dropped(Fault::Drop::MidBody),
      Fault::dropped(Fault::Drop::BeforeProcessing),
      Fault::dropped(Fault::Drop::AfterCommit),
  };
  for (const auto& fault : faults) {
    auto once = fault;
    once.times = 1;
    backend->faults().set(route, once);
    auto result = run(impatient->rpc("echo", Json{{"padding", std::string(200, 'x')}}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, BackendError::Offline) << result.error().fmt_debug();
  }
  EXPECT_TRUE(run(impatient->rpc("echo", Json::object())).has_value());
}

// A reply whose body broke off after its status line: where the body is not read the status
// decides (the e-mail was sent, the row was stored, the rate limit holds); where it must be read
// the exchange is Offline.
TEST_F(Operations, CutRepliesGoByTheirStatusWhereTheBodyIsNotRead) {
  const auto cut = [](int status) {
    Fault fault = Fault::reply(status, R"({"code":"x","msg":"a body long enough to be cut in half"})");
    fault.drop = Fault::Drop::MidBody;
    return std::move(fault).once();
  };
  const auto offline = BackendError::of(BackendError::Offline);
  const std::string email = "ugo@example.com";

  backend->faults().set("POST /auth/v1/otp", cut(200));
  EXPECT_TRUE(run(client->send_email_code(email)).has_value());
  backend->faults().set("POST /auth/v1/otp", cut(429));
  EXPECT_EQ(run(client->send_email_code(email)).error().kind, BackendError::RateLimited);
  backend->faults().set("POST /auth/v1/otp", cut(400));
  EXPECT_EQ(run(client->send_email_code(email)).error(), offline);

  backend->faults().set("POST /auth/v1/verify", cut(429));
  EXPECT_EQ(run(client->verify_email_code(email, "123456")).error().kind, BackendError::RateLimited);
  backend->faults().set("POST /auth/v1/verify", cut(422));
  EXPECT_EQ(run(client->verify_email_code(email, "123456")).error().kind, BackendError::BadCode);
  backend->faults().set("POST /auth/v1/verify", cut(200));
  EXPECT_EQ(run(client->verify_email_code(email, "123456")).error(), offline);
  backend->faults().set("POST /auth/v1/verify", cut(500));
  EXPECT_EQ(run(client->verify_email_code(email, "123456")).error(), offline);

  const SignedInUser user = sign_in("vera@example.com");
  backend->faults().set("POST /rest/v1/vault_keys", cut(201));
  EXPECT_TRUE(run(client->create_vault_keys(user.user_id, WrappedVaultKeys{})).has_value());
  backend->faults().set("POST /rest/v1/vault_keys", cut(409));
  EXPECT_EQ(run(client->create_vault_keys(user.user_id, WrappedVaultKeys{})).error(), offline);
  backend->faults().set("GET /rest/v1/vault_keys", cut(200));
  EXPECT_EQ(run(client->fetch_wrapped_vault_keys()).error(), offline);

  expire_session_in(5);
  backend->faults().set("POST /auth/v1/token", cut(400));
  EXPECT_EQ(run(client->valid_access_token()).error().kind, BackendError::NotAuthenticated);
  backend->faults().set("POST /auth/v1/token", cut(200));
  EXPECT_EQ(run(client->valid_access_token()).error(), offline);
}

TEST_F(Operations, RequestsThatCannotBeBuiltAreOfflineAndUnsent) {
  auto bad_key = std::make_shared<SupabaseClient>(backend->base_url(), "key\r\nX-Injected: 1", http, nullptr,
                                                  std::nullopt);
  EXPECT_EQ(run(bad_key->send_email_code("rui@example.com")).error().kind, BackendError::Offline);
  auto bad_url = std::make_shared<SupabaseClient>("not a url", backend->anon_key(), http, nullptr, std::nullopt);
  EXPECT_EQ(run(bad_url->send_email_code("rui@example.com")).error().kind, BackendError::Offline);
  EXPECT_EQ(backend->requests().count(), 0u);
}

// Plain HTTP goes only to 127.0.0.1 or localhost; a client built for any other base address
// refuses plain HTTP at its first request.
TEST_F(Operations, PlainHttpOnlyOnLoopback) {
  auto config = backend_http_client_config("http://localhost.example.org");
  ASSERT_TRUE(config.https_only);
  auto strict = HttpClient::create(config, pool).value();
  SupabaseClient refusing(backend->base_url(), backend->anon_key(), strict, nullptr, std::nullopt);
  EXPECT_EQ(run(refusing.send_email_code("sara@example.com")).error().kind, BackendError::Offline);
  EXPECT_EQ(backend->requests().count(), 0u);
}

// A server whose certificate no trusted authority signed is refused; trusting that very
// certificate explicitly shows the refusal is the verification and not a broken TLS set-up.
TEST(BackendTls, SelfSignedCertificateIsRefused) {
  devbackend::DevBackendOptions options;
  options.print_emails = false;
  options.tls = devbackend::make_self_signed_identity();
  auto backend = DevBackend::start(options).value();
  ASSERT_TRUE(backend->base_url().starts_with("https://127.0.0.1:"));

  asio::io_context io;
  asio::thread_pool pool(1);
  auto ask = [&](const HttpClientConfig& config) {
    auto http = HttpClient::create(config, pool).value();
    auto client = std::make_shared<SupabaseClient>(backend->base_url(), backend->anon_key(), http, nullptr, std::nullopt);
    std::optional<std::expected<void, BackendError>> result;
    auto body = [&result, client]() -> asio::awaitable<void> { result = co_await client->send_email_code("tom@example.com"); };
    asio::co_spawn(io, body(), asio::detached);
    io.restart();
    io.run();
    return result.value();
  };

  auto config = backend_http_client_config(backend->base_url());
  EXPECT_EQ(ask(config).error().kind, BackendError::Offline);
  EXPECT_EQ(backend->requests().count(), 0u);

  const std::string ca_file = std::string(std::getenv("VESTREL_TEST_TMP") ? std::getenv("VESTREL_TEST_TMP") : "/tmp") +
                              "/standin-" + std::to_string(backend->port()) + ".pem";
  std::filesystem::create_directories(std::filesystem::path(ca_file).parent_path());
  std::ofstream(ca_file) << options.tls->certificate_pem;
  config.ca_file = ca_file;
  EXPECT_TRUE(ask(config).has_value());
  EXPECT_EQ(backend->requests().count(), 1u);
  std::filesystem::remove(ca_file);
}

}  // namespace
}  // namespace vestrel::test_support
