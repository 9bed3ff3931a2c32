// The realtime task asks the backend client for a fresh token; aborting the task while that
// refresh is in flight must still store the new session (refresh tokens are single-use).
#include <gtest/gtest.h>

#include "net/realtime/realtime_backend_of.hpp"
#include "net/realtime/realtime_channel.hpp"
#include "net/support/backend_fixture.hpp"
#include "support/run_until.hpp"

namespace vestrel::test_support {
namespace {

using RealtimeRefresh = BackendFixture;

TEST_F(RealtimeRefresh, AbortWhileRefreshingStillStoresTheNewSession) {
  const auto user = sign_in("rui@example.com");
  expire_session_in(5);
  const std::string old_refresh = stored_refresh_token();
  int syncs = 0;
  const auto task =
      abort_while_refreshing(realtime_supervisor(realtime_backend_of(client), [&] { ++syncs; }, user.user_id, RealtimeTimings{}));

  EXPECT_TRUE(task.finished());
  EXPECT_EQ(syncs, 0);
  EXPECT_NE(stored_refresh_token(), old_refresh);
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(backend->realtime().upgrade_requests(), 0u);
}

// As on the hosted service, the stand-in ends a channel whose token has expired: a "system"
// message, then "phx_close", which ends the run.
TEST_F(RealtimeRefresh, TheChannelEndsWhenItsTokenExpires) {
  const auto user = sign_in("sara@example.com");
  int syncs = 0;
  bool ended = false;
  asio::co_spawn(io, run_realtime_channel(realtime_backend_of(client), [&] { ++syncs; }, user.user_id, RealtimeTimings{}),
                 [&](std::exception_ptr) { ended = true; });
  ASSERT_TRUE(test_support::run_until(io, [&] { return syncs == 1; }));
  test_support::run_until(io, [] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_FALSE(ended);  // a valid token keeps the channel

  backend->clock().advance(3600);
  ASSERT_TRUE(test_support::run_until(io, [&] { return ended; }));
  EXPECT_EQ(syncs, 1);
}

}  // namespace
}  // namespace vestrel::test_support
