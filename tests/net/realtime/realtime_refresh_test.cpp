// The realtime task asks the backend client for a fresh token; aborting the task while that
// refresh is in flight must still store the new session (refresh tokens are single-use).
#include <gtest/gtest.h>

#include "core/async/task.hpp"
#include "net/realtime/realtime_backend_of.hpp"
#include "net/realtime/realtime_channel.hpp"
#include "net/support/backend_fixture.hpp"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "POST /auth/v1/token";

using RealtimeRefresh = BackendFixture;

TEST_F(RealtimeRefresh, AbortWhileRefreshingStillStoresTheNewSession) {
  const auto user = sign_in("rui@example.com");
  expire_session_in(5);
  const std::string old_refresh = stored_refresh_token();
  backend->faults().close_gate(kToken);

  int syncs = 0;
  auto task = spawn_task(io.get_executor(),
                         realtime_supervisor(realtime_backend_of(client), [&] { ++syncs; }, user.user_id, RealtimeTimings{}));
  io.restart();
  while (!backend->faults().wait_until_held(kToken, 1, 1ms)) io.run_for(1ms);
  task.abort();
  io.poll();
  backend->faults().open_gate(kToken);
  io.run();

  EXPECT_TRUE(task.finished());
  EXPECT_EQ(syncs, 0);
  EXPECT_NE(stored_refresh_token(), old_refresh);
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(backend->realtime().upgrade_requests(), 0u);
}

}  // namespace
}  // namespace vestrel::testing
