// Keeping the access token fresh: when a refresh is sent, that one refresh serves every waiting
// caller, a refused refresh keeps the stale session, and a refresh once sent is always stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "core/async/task.hpp"
#include "net/realtime/realtime_inputs.hpp"
#include "net/realtime/realtime_messages.hpp"
#include "net/support/backend_fixture.hpp"
#include "support/run_until.hpp"

namespace vestrel::test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "POST /auth/v1/token";

class Refresh : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    sign_in("joao@example.com");
  }
  std::size_t refreshes() const { return backend->requests().count(kToken); }
};

TEST_F(Refresh, SixtyOneSecondsLeftIsFreshSixtyIsNot) {
  fixed_now = unix_now_seconds();
  expire_session_in(61);
  const auto token = std::string(client->current_session()->access_token.view());
  EXPECT_EQ(run(client->valid_access_token()).value(), token);
  EXPECT_EQ(refreshes(), 0u);

  expire_session_in(60);
  const std::string old_refresh = stored_refresh_token();
  auto fresh = run(client->valid_access_token());
  ASSERT_TRUE(fresh.has_value()) << fresh.error().fmt_debug();
  EXPECT_NE(*fresh, token);
  EXPECT_EQ(refreshes(), 1u);
  const auto sent = backend->requests().on(kToken).at(0);
  EXPECT_EQ(sent.target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(sent.body, R"({"refresh_token":")" + old_refresh + R"("})");
  EXPECT_FALSE(sent.header("authorization").has_value());

  const auto session = client->current_session().value();
  EXPECT_EQ(std::string(session.access_token.view()), *fresh);
  EXPECT_NE(stored_refresh_token(), old_refresh);
  EXPECT_EQ(session.email, "joao@example.com");
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0].refresh_token, stored_refresh_token());
  EXPECT_EQ(hook_calls[0].stored_refresh_token_at_call, old_refresh);  // the hook ran before the swap
}

// The tokens leave the session only in zero-filling memory: the accessor's token, the realtime
// messages built from it, and the Authorization header, which is marked sensitive (zero-filled
// when the request goes) and holds the same token.
TEST_F(Refresh, TokensLeaveTheSessionInZeroFillingTypes) {
  static_assert(std::is_same_v<decltype(run(client->valid_access_token())), std::expected<SecretText, BackendError>>);
  static_assert(std::is_same_v<decltype(RealtimeBackend::valid_access_token)::result_type,
                               asio::awaitable<std::optional<SecretText>>>);
  static_assert(std::is_same_v<decltype(join_message("", "")), SecretText>);
  static_assert(std::is_same_v<decltype(access_token_message("", 2, "")), SecretText>);

  const SecretText token = run(client->valid_access_token()).value();
  EXPECT_EQ(token, client->current_session()->access_token);
  const auto request = run(client->authorized_request(HttpMethod::Get, "/rest/v1/vault_keys")).value();
  const auto authorization = std::find_if(request.headers().begin(), request.headers().end(),
                                          [](const HttpHeader& header) { return header.name == "Authorization"; });
  ASSERT_NE(authorization, request.headers().end());
  EXPECT_TRUE(authorization->sensitive);
  EXPECT_EQ(authorization->value, "Bearer " + std::string(token.view()));
}

TEST_F(Refresh, ConcurrentCallersShareOneRefresh) {
  expire_session_in(30);
  std::vector<std::string> tokens;
  auto ask = [this, &tokens]() -> asio::awaitable<void> {
    auto token = co_await client->valid_access_token();
    tokens.push_back(token ? std::string(token->view()) : "failed");
  };
  std::vector<TaskHandle> tasks;
  for (int i = 0; i < 3; ++i) tasks.push_back(spawn_task(io.get_executor(), ask()));
  io.restart();
  io.run();
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(tokens[0], std::string(client->current_session()->access_token.view()));
  EXPECT_EQ(tokens[1], tokens[0]);
  EXPECT_EQ(tokens[2], tokens[0]);
}

TEST_F(Refresh, RefusedRefreshKeepsTheStaleSession) {
  expire_session_in(10);
  const auto before = client->current_session().value();
  for (const int status : {400, 401, 403}) {
    backend->faults().set(kToken, Fault::reply(status, R"({"code":"x","msg":"refused"})").once());
    EXPECT_EQ(run(client->valid_access_token()).error().kind, BackendError::NotAuthenticated) << status;
  }
  backend->faults().set(kToken, Fault::reply(503, R"({"message":"maintenance"})").once());
  EXPECT_EQ(run(client->valid_access_token()).error(), BackendError::server("503", "maintenance"));
  backend->faults().set(kToken, Fault::dropped(Fault::Drop::BeforeProcessing).once());
  EXPECT_EQ(run(client->valid_access_token()).error().kind, BackendError::Offline);
  backend->faults().set(kToken, Fault::reply(200, R"({"access_token":"a"})").once());
  EXPECT_EQ(run(client->valid_access_token()).error(), BackendError::invalid_reply());

  const auto after = client->current_session().value();
  EXPECT_EQ(after.refresh_token, before.refresh_token);
  EXPECT_EQ(after.access_token, before.access_token);
  EXPECT_TRUE(hook_calls.empty());

  // The real backend refuses a refresh token it does not know: the same outcome.
  auto unknown = client->current_session().value();
  unknown.refresh_token = SecretText("not-a-token");
  client->set_session(std::move(unknown));
  EXPECT_EQ(run(client->valid_access_token()).error().kind, BackendError::NotAuthenticated);
}

// Refresh tokens are single-use: a refresh whose task is aborted after sending must still store
// the reply, or the next refresh would present a spent token and sign the user out.
TEST_F(Refresh, AbortedCallerStillStoresTheRefresh) {
  expire_session_in(5);
  const std::string old_refresh = stored_refresh_token();
  auto ask = [this]() -> asio::awaitable<void> { (void)co_await client->valid_access_token(); };
  const auto task = abort_while_refreshing(ask());
  EXPECT_TRUE(task.finished());
  EXPECT_NE(stored_refresh_token(), old_refresh);
  EXPECT_GT(client->current_session()->expires_at, unix_now_seconds() + 3000);
  ASSERT_EQ(hook_calls.size(), 1u);

  // And the stored token is the backend's current one: the next refresh is accepted.
  backend->clock().advance(20);  // past the backend's reuse interval
  expire_session_in(5);
  EXPECT_TRUE(run(client->valid_access_token()).has_value());
}

// A refresh whose reply lands after the session it was sent for was replaced must not bring that
// session back, neither in memory nor through the hook (which writes "session.bin").
TEST_F(Refresh, ALateReplyAfterSignOutIsDropped) {
  expire_session_in(5);
  backend->faults().set(kToken, Fault::delayed(1500ms).once());  // handled at once, answered late
  std::optional<std::expected<SecretText, BackendError>> refreshed;
  auto ask = [this, &refreshed]() -> asio::awaitable<void> { refreshed = co_await client->valid_access_token(); };
  const auto refreshing = spawn_task(io.get_executor(), ask());
  ASSERT_TRUE(test_support::run_until(io, [&] { return refreshes() == 1; }));
  run(client->sign_out());  // runs until the late reply has been handled too
  ASSERT_TRUE(refreshing.finished());
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(refreshed->error().kind, BackendError::NotAuthenticated);
  EXPECT_FALSE(client->current_session().has_value());
  ASSERT_EQ(hook_calls.size(), 1u);  // the sign-out's, and no session written after it
  EXPECT_FALSE(hook_calls[0].refresh_token.has_value());
}

TEST_F(Refresh, ALateReplyAfterAnotherSignInIsDropped) {
  expire_session_in(5);
  backend->faults().set(kToken, Fault::delayed(1500ms).once());
  std::optional<std::expected<SecretText, BackendError>> refreshed;
  auto ask = [this, &refreshed]() -> asio::awaitable<void> { refreshed = co_await client->valid_access_token(); };
  const auto refreshing = spawn_task(io.get_executor(), ask());
  ASSERT_TRUE(test_support::run_until(io, [&] { return refreshes() == 1; }));
  // Signs in step by step: run() would also wait for the held refresh.
  std::optional<std::expected<void, BackendError>> sent;
  auto send = [this, &sent]() -> asio::awaitable<void> { sent = co_await client->send_email_code("rita@example.com"); };
  const auto sending = spawn_task(io.get_executor(), send());
  ASSERT_TRUE(test_support::run_until(io, [&] { return sent.has_value(); }));
  ASSERT_TRUE(sent->has_value());
  const std::string code = backend->mailbox().last_to("rita@example.com").value().code;
  std::optional<std::expected<SignedInUser, BackendError>> other;
  auto verify = [this, &other, code]() -> asio::awaitable<void> {
    other = co_await client->verify_email_code("rita@example.com", code);
  };
  const auto verifying = spawn_task(io.get_executor(), verify());
  ASSERT_TRUE(test_support::run_until(io, [&] { return other.has_value(); }));
  ASSERT_TRUE(other->has_value());
  EXPECT_FALSE(refreshing.finished());  // else the reply came early and the test shows nothing
  io.restart();
  io.run();
  ASSERT_TRUE(refreshing.finished());
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(refreshed->error().kind, BackendError::NotAuthenticated);
  const auto session = client->current_session().value();
  EXPECT_EQ(session.user_id, (*other)->user_id);
  EXPECT_EQ(session.email, "rita@example.com");
  ASSERT_FALSE(hook_calls.empty());
  EXPECT_EQ(hook_calls.back().refresh_token, stored_refresh_token());  // the last one written is hers
}

// An abort that arrives while the caller is still queued for the refresh lock sends nothing.
TEST_F(Refresh, AbortWhileWaitingForTheLockSendsNothing) {
  expire_session_in(5);
  backend->faults().close_gate(kToken);
  auto ask = [this]() -> asio::awaitable<void> { (void)co_await client->valid_access_token(); };
  auto first = spawn_task(io.get_executor(), ask());
  auto second = spawn_task(io.get_executor(), ask());
  io.restart();
  while (!backend->faults().wait_until_held(kToken, 1, 1ms)) io.run_for(1ms);
  second.abort();
  io.poll();
  EXPECT_EQ(second.outcome(), TaskOutcome::Aborted);
  backend->faults().open_gate(kToken);
  io.run();
  EXPECT_EQ(first.outcome(), TaskOutcome::Finished);
  EXPECT_EQ(refreshes(), 1u);
}

// A reply that moves the expiry past the 64-bit range is refused, not wrapped.
TEST_F(Refresh, OverflowingExpiryIsRefused) {
  expire_session_in(5);
  backend->faults().set(
      kToken, Fault::reply(200, R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807,)"
                                R"("user":{"id":"3b241101-e2bb-4255-8caf-4136c566a962"}})"));
  EXPECT_EQ(run(client->valid_access_token()).error(), BackendError::invalid_reply());
  EXPECT_TRUE(hook_calls.empty());
}

TEST_F(Refresh, NoSessionIsNotAuthenticatedAndSendsNothing) {
  client->set_session(std::nullopt);
  const std::size_t sent = backend->requests().count();
  EXPECT_EQ(run(client->valid_access_token()).error().kind, BackendError::NotAuthenticated);
  EXPECT_EQ(run(client->rpc("pull_events", Json::object())).error().kind, BackendError::NotAuthenticated);
  EXPECT_EQ(backend->requests().count(), sent);
}

}  // namespace
}  // namespace vestrel::test_support
