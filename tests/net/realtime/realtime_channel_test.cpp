/*
 * Runs the realtime channel and its supervisor against a local test server on one io_context and
 * checks what the server receives and how each run ends. The fixture supplies three hooks: a token
 * fetch that counts calls and returns token or nothing, a sync request that counts, and an end
 * handler that stores the run's exception. start_run only spawns run_realtime_channel with these
 * hooks; each test then drives io with run_until until a condition holds, while the endpoint
 * injects frames, drops sockets or refuses upgrades. received parses every text the server got, so
 * tests check event order, refs and payloads.
 */
#include "net/realtime/realtime_channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "devbackend/self_signed.hpp"
#include "devbackend/realtime_endpoint.hpp"
#include "support/realtime/realtime_test_tokens.hpp"
#include "support/run_until.hpp"

namespace vestrel {
namespace {

using namespace std::chrono_literals;
using test_support::FrameKind;
using test_support::run_until;
using Json = nlohmann::json;

// Parsed once for all tests; the dereference requires the test user string to be a valid UUID.
const Uuid kUser = *Uuid::parse(test_support::kRealtimeTestUser);

class RealtimeChannelTest : public ::testing::Test {
 protected:
  // The fixture's own server; a 60s silence limit keeps it from dropping a socket during a test.
  test_support::RealtimeTestServer server{{.api_key = std::string(test_support::kRealtimeTestKey),
                                   .check_token = test_support::check_realtime_test_token,
                                   .silence_limit = 60s}};
  // A reference into server, so it must be declared after server for member initialization to
  // work.
  test_support::RealtimeEndpoint& endpoint = server.endpoint();

  // Read at every fetch: resetting it makes the next fetch fail, and assigning a new value rotates
  // the token in a run already going.
  std::optional<std::string> token = "valid-1";
  // Counts every fetch, failed ones included.
  int token_calls = 0;
  int sync_requests = 0;
  // Set by the end handler; tests that start several runs clear it before each.
  bool ended = false;
  std::exception_ptr ended_with;
  // The channel's own connection deadline: a refusal may take seconds on a busy machine.
  RealtimeTimings timings{.heartbeat_interval = 25ms,
                          .connect_deadline = RealtimeTimings{}.connect_deadline,
                          .pause_between_runs = 40ms};
  boost::asio::cancellation_signal abort;  // outlives the task it was bound to
  boost::asio::io_context io;              // last, so the client's tasks go before the state they use

  // An empty base_url means the fixture's server; the fetch reads token when called, not when the
  // backend is built.
  RealtimeBackend backend(std::string base_url = {}) {
    return RealtimeBackend{
        .base_url = base_url.empty() ? server.base_url() : std::move(base_url),
        .anon_key = std::string(test_support::kRealtimeTestKey),
        .valid_access_token = [this]() -> boost::asio::awaitable<std::optional<SecretText>> {
          ++token_calls;
          co_return token ? std::optional(SecretText(*token)) : std::nullopt;
        },
        .test_ca_file = {},
    };
  }
  RequestSync request_sync() {
    return [this] { ++sync_requests; };
  }
  // Completion handler of the spawned run: a null exception_ptr means the run returned, a set one
  // that it threw or was aborted.
  std::function<void(std::exception_ptr)> on_end() {
    return [this](std::exception_ptr error) {
      ended = true;
      ended_with = std::move(error);
    };
  }
  // Only spawns; nothing runs until a test drives io through run_until.
  void start_run(std::string base_url = {}) {
    boost::asio::co_spawn(io, run_realtime_channel(backend(std::move(base_url)), request_sync(), kUser, timings),
                          on_end());
  }

  // The messages the server received, parsed, optionally only those of one event.
  std::vector<Json> received(std::string_view event = {}) const {
    std::vector<Json> out;
    for (const auto& message : endpoint.received()) {
      // Every received text must be JSON; an unparsable one would throw here and fail the test.
      Json parsed = Json::parse(message.text);
      // On a message without "event", operator[] yields null, which never equals the event asked
      // for.
      if (event.empty() || parsed["event"] == event) out.push_back(std::move(parsed));
    }
    return out;
  }
  // The first sync request comes from an accepted join, so it stands for being joined.
  bool joined() { return run_until(io, [&] { return sync_requests >= 1; }); }
  // Counts all heartbeats of the run so far, so callers pass a total, not an increment.
  bool heartbeats_seen(std::size_t count) {
    return run_until(io, [&] { return received("heartbeat").size() >= count; });
  }
};

TEST_F(RealtimeChannelTest, JoinAcceptedAsksForExactlyOneSyncAndRefsCountUp) {
  start_run();
  ASSERT_TRUE(joined());
  ASSERT_TRUE(heartbeats_seen(3));
  EXPECT_EQ(sync_requests, 1);  // heartbeat replies and presence_state ask for nothing
  EXPECT_FALSE(ended);

  const auto messages = received();
  // The join plus at least three heartbeats.
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0]["event"], "phx_join");
  EXPECT_EQ(messages[0]["topic"], "realtime:vault:" + std::string(test_support::kRealtimeTestUser));
  EXPECT_EQ(messages[0]["payload"]["access_token"], "valid-1");
  // Refs form one counter starting at 1 with the join, so message i carries ref i+1.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["ref"], std::to_string(i + 1)) << messages[i].dump();
    if (i > 0) {
      EXPECT_EQ(messages[i]["event"], "heartbeat");
    }
  }
  // Heartbeats reuse the socket: one upgrade for the whole run.
  EXPECT_EQ(endpoint.accepted_upgrades().size(), 1u);
}

TEST_F(RealtimeChannelTest, PushesAskForSyncsAndOtherFramesAreIgnoredUntilAClose) {
  start_run();
  ASSERT_TRUE(joined());

  // A push on the joined user's topic asks for the second sync.
  endpoint.broadcast_push(test_support::kRealtimeTestUser, {{"head", 3}});
  ASSERT_TRUE(run_until(io, [&] { return sync_requests == 2; }));

  // None of the next four frames asks for a sync or ends the run: binary, ping, a broadcast of
  // another event, and an error reply to ref 2.
  endpoint.send_to_all(FrameKind::Binary, "\x01\x02");
  endpoint.send_to_all(FrameKind::Ping);
  endpoint.send_to_all(FrameKind::Text, R"({"event":"broadcast","payload":{"event":"delete"}})");
  endpoint.send_to_all(FrameKind::Text, R"({"event":"phx_reply","payload":{"status":"error"},"ref":"2"})");
  endpoint.broadcast_push(test_support::kRealtimeOtherUser);  // a topic this socket never joined
  // Only this push, on the joined topic, raises the count to 3.
  endpoint.broadcast_push(test_support::kRealtimeTestUser);
  ASSERT_TRUE(run_until(io, [&] { return sync_requests == 3; }));
  EXPECT_FALSE(ended);

  // A close frame ends the run normally, with no exception for the end handler.
  endpoint.send_to_all(FrameKind::Close);
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_EQ(sync_requests, 3);
  EXPECT_FALSE(ended_with);
}

TEST_F(RealtimeChannelTest, ARotatedTokenGoesOutWithTheNextRefAndOnlyOnce) {
  start_run();
  ASSERT_TRUE(joined());
  ASSERT_TRUE(heartbeats_seen(1));
  token.reset();  // a failing fetch at a tick: the heartbeat still goes, no update, the run goes on
  ASSERT_TRUE(heartbeats_seen(3));
  token = "valid-2";
  // The first tick after the new token sends exactly one access_token message.
  ASSERT_TRUE(run_until(io, [&] { return received("access_token").size() == 1; }));
  // Two more heartbeats show the unchanged token is not sent again at later ticks.
  ASSERT_TRUE(heartbeats_seen(received("heartbeat").size() + 2));
  EXPECT_FALSE(ended);

  const auto messages = received();
  std::size_t updates = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["ref"], std::to_string(i + 1)) << messages[i].dump();
    if (messages[i]["event"] != "access_token") continue;
    ++updates;
    EXPECT_EQ(messages[i]["payload"]["access_token"], "valid-2");
    // The update carries the join's ref as its join_ref.
    EXPECT_EQ(messages[i]["join_ref"], "1");
    EXPECT_EQ(messages[i - 1]["event"], "heartbeat");  // right after the tick's heartbeat
  }
  EXPECT_EQ(updates, 1u);
  // Token updates and heartbeats ask for no sync: the count is the join's only.
  EXPECT_EQ(sync_requests, 1);
}

TEST_F(RealtimeChannelTest, EndsOnEachWayTheServerCanEndIt) {
  struct Case {
    const char* name;
    const char* join_token;
    // Runs after the join and may change token so the next tick's update is refused.
    std::function<void(test_support::RealtimeEndpoint&, std::optional<std::string>&)> after_join;
    int syncs;
  };
  // Builds an after_join that sends one text frame to every socket.
  const auto text = [](const char* frame) {
    return [frame](test_support::RealtimeEndpoint& e, std::optional<std::string>&) { e.send_to_all(FrameKind::Text, frame); };
  };
  // syncs is 0 where the join itself is refused and 1 where a join succeeded before the ending
  // event.
  const Case cases[] = {
      {"expired token at the join", "expired-1", nullptr, 0},
      {"another user's token at the join", "other-1", nullptr, 0},
      {"phx_error", "valid-1", text(R"({"event":"phx_error","payload":{},"ref":null,"topic":"x"})"), 1},
      {"phx_close", "valid-1", text(R"({"event":"phx_close","payload":{},"ref":"1","topic":"x"})"), 1},
      {"text that is not JSON", "valid-1", text("<html>"), 1},
      {"a value with trailing text", "valid-1", text("{} x"), 1},
      {"close frame", "valid-1", [](auto& e, auto&) { e.send_to_all(FrameKind::Close); }, 1},
      {"dropped connection", "valid-1", [](auto& e, auto&) { e.drop_all(); }, 1},
      {"refused token update", "valid-1", [](auto&, auto& t) { t = "expired-2"; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, so a socket closed or dropped in one case leaves nothing for the
    // next.
    test_support::RealtimeTestServer own{{.api_key = std::string(test_support::kRealtimeTestKey),
                                  .check_token = test_support::check_realtime_test_token,
                                  .silence_limit = 60s}};
    // State shared across cases is reset by hand before each run.
    token = c.join_token;
    sync_requests = 0;
    ended = false;
    start_run(own.base_url());
    // Cases without after_join end at the join, so joined() would never hold for them.
    if (c.after_join) {
      ASSERT_TRUE(joined());
      c.after_join(own.endpoint(), token);
    }
    ASSERT_TRUE(run_until(io, [&] { return ended; }));
    EXPECT_EQ(sync_requests, c.syncs);
    // Every way the server ends the run, a refused join included, completes without an exception.
    EXPECT_FALSE(ended_with);
  }
}

TEST_F(RealtimeChannelTest, ASilentSocketIsDroppedByTheServerAndTheRunEnds) {
  test_support::RealtimeTestServer strict{{.api_key = std::string(test_support::kRealtimeTestKey),
                                   .check_token = test_support::check_realtime_test_token,
                                   .silence_limit = 1s}};
  // The limit leaves a loaded machine time to join; the heartbeat comes far later than it.
  timings.heartbeat_interval = 30s;
  start_run(strict.base_url());
  ASSERT_TRUE(joined());
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
}

TEST_F(RealtimeChannelTest, NoConnectionWithoutATokenOrToAnUnsafeUrl) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::string base_url;
  };
  const std::string port = server.base_url().substr(server.base_url().rfind(':'));
  const Case cases[] = {
      {"no token", std::nullopt, server.base_url()},
      // 127.1 reaches this server too, but is not exactly 127.0.0.1: plain ws:// is refused
      {"plain ws:// to a host that is not exactly local", "valid-1", "http://127.1" + port},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    token = c.token;
    ended = false;
    // Both cases fetch the token exactly once before the run ends without connecting.
    const int calls_before = token_calls;
    start_run(c.base_url);
    ASSERT_TRUE(run_until(io, [&] { return ended; }));
    EXPECT_EQ(token_calls, calls_before + 1);
  }
  // Give a connection that should not exist the time to arrive.
  run_until(io, [] { return false; }, 100ms);
  // Checked on the fixture's server, which both URLs reach.
  EXPECT_EQ(endpoint.upgrade_requests(), 0u);
}

TEST_F(RealtimeChannelTest, UpgradeRefusedStalledOrWithAWrongKeyEndsTheRun) {
  // The endpoint rejects the upgrade, ending the first run.
  endpoint.set_upgrade_mode(test_support::UpgradeMode::Refuse);
  start_run();
  ASSERT_TRUE(run_until(io, [&] { return ended; }));

  ended = false;
  // Same server, with an anon key it does not accept.
  RealtimeBackend wrong_key = backend();
  wrong_key.anon_key = "wrong-key";
  boost::asio::co_spawn(io, run_realtime_channel(wrong_key, request_sync(), kUser, timings), on_end());
  ASSERT_TRUE(run_until(io, [&] { return ended; }));

  endpoint.set_upgrade_mode(test_support::UpgradeMode::Stall);
  // Stall leaves the upgrade unanswered, so only the 150ms deadline ends this run, as the
  // elapsed-time check confirms.
  timings.connect_deadline = 150ms;
  ended = false;
  const auto started = std::chrono::steady_clock::now();
  start_run();
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  // One upgrade request per run, none accepted, so no join and no sync.
  EXPECT_EQ(endpoint.upgrade_requests(), 3u);
  EXPECT_TRUE(endpoint.accepted_upgrades().empty());
  EXPECT_EQ(sync_requests, 0);
}

TEST_F(RealtimeChannelTest, AnHttpsBaseAddressSpeaksTlsNeverPlainWebSocket) {
  // The stand-in speaks no TLS: the handshake fails and no upgrade ever reaches it.
  const std::string base = server.base_url();
  // Swaps the scheme to https, keeping host and port.
  start_run("https://" + base.substr(std::string_view("http://").size()));
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_TRUE(endpoint.accepted_upgrades().empty());
  EXPECT_EQ(endpoint.upgrade_requests(), 0u);
}

// The whole "wss://" path against a server whose test certificate is trusted only through the
// client's test CA setting; without it the same server is refused before any upgrade.
TEST_F(RealtimeChannelTest, WssEndToEndWithATestCertificate) {
  const auto identity = devbackend::make_self_signed_identity();
  test_support::RealtimeTestServer secure{{.api_key = std::string(test_support::kRealtimeTestKey),
                                   .check_token = test_support::check_realtime_test_token,
                                   .silence_limit = 60s},
                                  test_support::RealtimeTlsIdentity{identity.certificate_pem, identity.private_key_pem}};
  // With a TLS identity the server serves https on 127.0.0.1.
  ASSERT_TRUE(secure.base_url().starts_with("https://127.0.0.1:"));

  // No test_ca_file: the self-signed certificate is not trusted and the run ends before any
  // upgrade.
  start_run(secure.base_url());
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_EQ(secure.endpoint().upgrade_requests(), 0u);

  // Named by process id so parallel test processes do not share the file.
  const auto ca_file = std::filesystem::temp_directory_path() /
                       ("vestrel-realtime-ca-" + std::to_string(::getpid()) + ".pem");
  std::ofstream(ca_file) << identity.certificate_pem;
  RealtimeBackend trusting = backend(secure.base_url());
  trusting.test_ca_file = ca_file.string();
  ended = false;
  boost::asio::co_spawn(io, run_realtime_channel(trusting, request_sync(), kUser, timings), on_end());
  ASSERT_TRUE(joined());
  secure.endpoint().broadcast_push(test_support::kRealtimeTestUser);
  ASSERT_TRUE(run_until(io, [&] { return sync_requests == 2; }));
  // The last message being a heartbeat shows ticks also go out over TLS.
  ASSERT_TRUE(run_until(io, [&] {
    return !secure.endpoint().received().empty() && secure.endpoint().received().back().text.find("heartbeat") !=
                                                        std::string::npos;
  }));
  secure.endpoint().send_to_all(FrameKind::Close);
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_FALSE(ended_with);
  std::filesystem::remove(ca_file);
}

TEST_F(RealtimeChannelTest, SupervisorReconnectsAfterThePauseAndStopsWhenAborted) {
  // Binding abort's slot lets the test cancel the supervisor from outside.
  boost::asio::co_spawn(io, realtime_supervisor(backend(), request_sync(), kUser, timings),
                        boost::asio::bind_cancellation_slot(abort.slot(), on_end()));
  ASSERT_TRUE(joined());

  const auto dropped_at = std::chrono::steady_clock::now();
  // Dropping every socket ends the first run; the supervisor waits pause_between_runs before
  // connecting again.
  endpoint.drop_all();
  ASSERT_TRUE(run_until(io, [&] { return sync_requests == 2; }));
  const auto upgrades = endpoint.accepted_upgrades();
  ASSERT_EQ(upgrades.size(), 2u);
  // Measured from the drop to the second accepted upgrade.
  EXPECT_GE(upgrades[1] - dropped_at, timings.pause_between_runs);
  const auto joins = received("phx_join");
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[1]["ref"], "1");  // a new run starts its refs again

  abort.emit(boost::asio::cancellation_type::terminal);
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_TRUE(ended_with);  // an aborted task ends by its wait's exception
  // The abort also closes the socket that was open.
  ASSERT_TRUE(run_until(io, [&] { return endpoint.open_connections() == 0; }));
  // 100ms exceeds the 40ms pause, so a reconnect after the abort would have shown up.
  run_until(io, [] { return false; }, 100ms);
  EXPECT_EQ(endpoint.accepted_upgrades().size(), 2u);
}

// An abort that lands while the loop is busy (here in the token fetch of a tick, which like a
// refresh runs to its end) takes effect before a frame that arrived meanwhile is handled: the
// aborted run asks for no further sync.
TEST_F(RealtimeChannelTest, AnAbortedRunHandlesNoFrameThatArrivedMeanwhile) {
  // No heartbeat reply, so the push is the next frame waiting.
  test_support::RealtimeTestServer quiet{{.api_key = std::string(test_support::kRealtimeTestKey),
                                  .check_token = test_support::check_realtime_test_token,
                                  .silence_limit = 60s,
                                  .answer_heartbeats = false}};
  timings.heartbeat_interval = 1s;  // the next tick is not due when the held fetch ends
  // An hour-long timer that only the cancel below ends, holding the fetch.
  boost::asio::steady_timer token_held(io, std::chrono::hours(1));
  bool holding = false;
  RealtimeBackend held = backend(quiet.base_url());
  held.valid_access_token = [this, &token_held, &holding]() -> boost::asio::awaitable<std::optional<SecretText>> {
    // The join's fetch returns at once; the second, at the first tick, is held.
    if (++token_calls >= 2) {
      holding = true;
      // Not bound to the task's cancellation: an abort does not end this wait.
      co_await token_held.async_wait(boost::asio::bind_cancellation_slot(
          boost::asio::cancellation_slot(), boost::asio::as_tuple(boost::asio::use_awaitable)));
    }
    co_return token ? std::optional(SecretText(*token)) : std::nullopt;
  };
  boost::asio::co_spawn(io, run_realtime_channel(held, request_sync(), kUser, timings),
                        boost::asio::bind_cancellation_slot(abort.slot(), on_end()));
  ASSERT_TRUE(joined());
  ASSERT_TRUE(run_until(io, [&] { return holding; }));
  // The push reaches the socket while the loop is stuck in the fetch.
  quiet.endpoint().broadcast_push(test_support::kRealtimeTestUser);
  run_until(io, [] { return false; }, 300ms);  // the frame arrives and waits for the loop
  // Abort first, then release the fetch, so the run sees the abort as the fetch returns, before it
  // reads the waiting push.
  abort.emit(boost::asio::cancellation_type::terminal);
  token_held.cancel();
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_EQ(sync_requests, 1);  // the join's only
  EXPECT_TRUE(ended_with);
}

TEST_F(RealtimeChannelTest, SupervisorWithoutATokenWakesEveryPauseAndNeverConnects) {
  // Without a token each attempt ends after its fetch, so the supervisor tries again after every
  // pause.
  token.reset();
  boost::asio::co_spawn(io, realtime_supervisor(backend(), request_sync(), kUser, timings),
                        boost::asio::bind_cancellation_slot(abort.slot(), on_end()));
  // Three fetches mean at least two pauses have passed.
  ASSERT_TRUE(run_until(io, [&] { return token_calls >= 3; }));
  abort.emit(boost::asio::cancellation_type::terminal);
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_EQ(endpoint.upgrade_requests(), 0u);
}

}  // namespace
}  // namespace vestrel
