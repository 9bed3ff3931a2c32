// The realtime channel wired to the worker's command channel as the worker will wire it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "app/command_channel.hpp"
#include "net/realtime/realtime_channel.hpp"
#include "devbackend/realtime_endpoint.hpp"
#include "support/realtime/realtime_test_tokens.hpp"
#include "support/run_until.hpp"

namespace vestrel {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Records only each command's variant index; the sender copies held by the test keep this loop
// waiting.
asio::awaitable<void> collect(CommandReceiver receiver, std::vector<std::size_t>* kinds) {
  while (auto command = co_await receiver.receive()) kinds->push_back(command->value.index());
}

TEST(RealtimeSyncCommands, JoinAndEachPushSendOneSyncNow) {
  test_support::RealtimeTestServer server{{.api_key = std::string(test_support::kRealtimeTestKey),
                                   .check_token = test_support::check_realtime_test_token}};
  asio::io_context io;
  auto [sender, receiver] = make_command_channel(io.get_executor());
  std::vector<std::size_t> kinds;
  asio::co_spawn(io, collect(std::move(receiver), &kinds), asio::detached);

  RealtimeBackend backend{
      .base_url = server.base_url(),
      .anon_key = std::string(test_support::kRealtimeTestKey),
      .valid_access_token = []() -> asio::awaitable<std::optional<SecretText>> { co_return SecretText("valid-1"); },
      .test_ca_file = {},
  };
  // Each sync request from the realtime channel becomes exactly one SyncNow through a copy of the
  // command sender.
  RequestSync request_sync = [sender = sender] { sender.send(WorkerCommand::SyncNow{}); };
  // One-second heartbeat and pause keep the test short, while the connect deadline keeps its
  // default.
  const RealtimeTimings timings{
      .heartbeat_interval = 1s, .connect_deadline = RealtimeTimings{}.connect_deadline, .pause_between_runs = 1s};
  bool ended = false;
  // The completion handler ignores any exception and only marks that the coroutine finished.
  asio::co_spawn(io, run_realtime_channel(backend, request_sync, *Uuid::parse(test_support::kRealtimeTestUser), timings),
                 [&](std::exception_ptr) { ended = true; });

  // The first SyncNow comes from joining alone, before the server pushes anything.
  ASSERT_TRUE(test_support::run_until(io, [&] { return kinds.size() == 1; }));
  // One broadcast for the test user must add exactly one more SyncNow.
  server.endpoint().broadcast_push(test_support::kRealtimeTestUser);
  ASSERT_TRUE(test_support::run_until(io, [&] { return kinds.size() == 2; }));
  const std::size_t sync_now = WorkerCommand(WorkerCommand::SyncNow{}).value.index();
  EXPECT_EQ(kinds, (std::vector<std::size_t>{sync_now, sync_now}));

  // The test requires run_realtime_channel to complete once the server drops every connection.
  server.endpoint().drop_all();
  ASSERT_TRUE(test_support::run_until(io, [&] { return ended; }));
}

}  // namespace
}  // namespace vestrel
