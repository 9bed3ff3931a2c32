#pragma once
// A SupabaseClient wired to a fresh stand-in backend on 127.0.0.1, and a way to run the client's
// awaitables to completion on the test's own runtime.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.hpp"
#include "devbackend/dev_backend.hpp"
#include "net/supabase/backend_config.hpp"
#include "net/supabase/supabase_client.hpp"

namespace vestrel::test_support {

using devbackend::DevBackend;
using devbackend::Fault;

// What the session-change hook saw, in call order: none for a cleared session.
struct HookCall {
  std::optional<std::string> refresh_token;
  std::optional<std::string> stored_refresh_token_at_call;  // the client's session while the hook ran
};

// A base address where nothing listens: a port the system handed out and that was closed again.
inline std::string closed_port_url() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
}

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    devbackend::DevBackendOptions options;
    options.print_emails = false;
    auto started = DevBackend::start(std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error();
    backend = std::move(*started);
    client = make_client(backend->base_url());
  }

  std::shared_ptr<SupabaseClient> make_client(const std::string& base_url, std::optional<Session> session = std::nullopt,
                                              std::chrono::milliseconds total_timeout = std::chrono::seconds(30)) {
    auto config = backend_http_client_config(base_url);
    config.total_timeout = total_timeout;
    http = HttpClient::create(config, pool).value();
    auto hook = [this](const Session* session) {
      HookCall call;
      if (session != nullptr) call.refresh_token = std::string(session->refresh_token.view());
      if (client) {
        if (auto stored = client->current_session()) call.stored_refresh_token_at_call = std::string(stored->refresh_token.view());
      }
      hook_calls.push_back(std::move(call));
    };
    return std::make_shared<SupabaseClient>(base_url, backend ? backend->anon_key() : "key", http, hook,
                                            std::move(session), [this] { return clock(); });
  }

  // Runs one awaitable of the client to its end on this thread's runtime.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> result;
    auto body = [&result](asio::awaitable<T> inner) -> asio::awaitable<void> { result.emplace(co_await std::move(inner)); };
    asio::co_spawn(io, body(std::move(task)), asio::detached);
    io.restart();
    io.run();
    EXPECT_TRUE(result.has_value());
    return std::move(*result);
  }

  void run(asio::awaitable<void> task) {
    bool done = false;
    auto body = [&done](asio::awaitable<void> inner) -> asio::awaitable<void> {
      co_await std::move(inner);
      done = true;
    };
    asio::co_spawn(io, body(std::move(task)), asio::detached);
    io.restart();
    io.run();
    EXPECT_TRUE(done);
  }

  // Runs `work` until its token refresh is held at the backend, aborts it there, then lets the
  // refresh through and runs everything to its end. The aborted task's handle.
  TaskHandle abort_while_refreshing(asio::awaitable<void> work) {
    constexpr const char* kTokenRoute = "POST /auth/v1/token";
    backend->faults().close_gate(kTokenRoute);
    auto task = spawn_task(io.get_executor(), std::move(work));
    io.restart();
    while (!backend->faults().wait_until_held(kTokenRoute, 1, std::chrono::milliseconds(1))) {
      io.run_for(std::chrono::milliseconds(1));
    }
    task.abort();
    io.poll();
    backend->faults().open_gate(kTokenRoute);
    io.run();
    return task;
  }

  // Signs in by e-mailed code through the client; the user it got.
  SignedInUser sign_in(const std::string& email) {
    EXPECT_TRUE(run(client->send_email_code(email)).has_value());
    const auto mail = backend->mailbox().last_to(email);
    EXPECT_TRUE(mail.has_value());
    auto user = run(client->verify_email_code(email, mail ? mail->code : ""));
    EXPECT_TRUE(user.has_value()) << (user ? "" : user.error().fmt_debug());
    return user.value_or(SignedInUser{});
  }

  std::string stored_refresh_token() const {
    auto session = client->current_session();
    return session ? std::string(session->refresh_token.view()) : std::string();
  }

  // Makes the stored session expire in `seconds` (keeping its tokens).
  void expire_session_in(std::int64_t seconds) {
    auto session = client->current_session().value();
    session.expires_at = clock() + seconds;
    client->set_session(std::move(session));
    hook_calls.clear();
  }

  std::int64_t clock() const { return fixed_now ? *fixed_now : unix_now_seconds(); }

  std::optional<std::int64_t> fixed_now;
  std::vector<HookCall> hook_calls;
  asio::io_context io;
  asio::thread_pool pool{2};
  std::unique_ptr<DevBackend> backend;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<SupabaseClient> client;
};

}  // namespace vestrel::test_support
