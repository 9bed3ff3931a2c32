/*
 * Exercises AsyncMutex on a single-threaded io_context, where spawned coroutines take the lock,
 * append "+" on entry and "-" on exit to a shared order vector, and yield in between. The recorded
 * order shows whether grants follow request order without overlap. is_locked and waiting then show
 * that the mutex ends free with an empty queue after throws, aborts and runtime teardown.
 */
#include "core/async/async_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/task.hpp"

namespace vestrel {
namespace {

// Gives the other tasks a turn.
asio::awaitable<void> yield_once() {
  // Posting to its own executor suspends the coroutine and queues its resumption behind handlers
  // already queued, so other tasks get to run first.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

struct MutexFixture : ::testing::Test {
  asio::io_context io;
  AsyncMutex mutex;
  std::vector<std::string> order;

  asio::awaitable<void> hold_for(std::string name, int turns) {
    // The guard is a local, so the lock is held until the coroutine ends, across every yield
    // below.
    auto guard = co_await mutex.lock();
    order.push_back(name + "+");
    for (int i = 0; i < turns; ++i) co_await yield_once();
    order.push_back(name + "-");
  }
};

TEST_F(MutexFixture, GrantsInRequestOrderWithoutOverlap) {
  std::vector<TaskHandle> tasks;
  for (const char* name : {"a", "b", "c", "d"}) tasks.push_back(spawn_task(io.get_executor(), hold_for(name, 3)));
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-", "d+", "d-"}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST_F(MutexFixture, AbortedWaiterLeavesTheQueue) {
  auto a = spawn_task(io.get_executor(), hold_for("a", 5));
  auto b = spawn_task(io.get_executor(), hold_for("b", 1));
  auto c = spawn_task(io.get_executor(), hold_for("c", 1));
  // Single steps enough for a to take the lock and for b and c to queue behind it, which the next
  // assert confirms.
  for (int i = 0; i < 3; ++i) io.poll_one();
  ASSERT_EQ(mutex.waiting(), 2u);
  // b is aborted while still queued, so when a releases the lock it must go straight to c.
  b.abort();
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"a+", "a-", "c+", "c-"}));
  EXPECT_EQ(b.outcome(), TaskOutcome::Aborted);
  EXPECT_EQ(mutex.waiting(), 0u);
  EXPECT_FALSE(mutex.is_locked());
}

TEST_F(MutexFixture, GuardReleasesWhenTheHolderThrowsOrIsAborted) {
  auto thrower = [this]() -> asio::awaitable<void> {
    auto guard = co_await mutex.lock();
    throw std::runtime_error("holder failed");
  };
  auto sleeper = [this]() -> asio::awaitable<void> {
    auto guard = co_await mutex.lock();
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await timer.async_wait(asio::use_awaitable);
  };
  auto failed = spawn_task(io.get_executor(), thrower());
  auto aborted = spawn_task(io.get_executor(), sleeper());
  auto last = spawn_task(io.get_executor(), hold_for("last", 0));
  while (mutex.waiting() != 1 || order.size() != 0) io.run_one();
  aborted.abort();
  io.run();
  EXPECT_EQ(failed.outcome(), TaskOutcome::Failed);
  EXPECT_EQ(failed.failure(), "holder failed");
  EXPECT_EQ(aborted.outcome(), TaskOutcome::Aborted);
  // Only last records anything, and it still gets the lock, so neither the exception nor the abort
  // left the mutex held.
  EXPECT_EQ(order, (std::vector<std::string>{"last+", "last-"}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST_F(MutexFixture, TryLockNeverJumpsTheQueue) {
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard.owns_lock());
  EXPECT_FALSE(mutex.try_lock().owns_lock());
  auto waiter = spawn_task(io.get_executor(), hold_for("w", 0));
  io.poll();
  guard.release();
  // Release hands the lock straight to the queued waiter instead of freeing it, so try_lock fails
  // even before w has resumed.
  EXPECT_FALSE(mutex.try_lock().owns_lock());  // already handed to the waiter
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"w+", "w-"}));
}

// A runtime torn down while the permit is on its way to a waiter (and another waiter is queued
// behind it) destroys those waiters without running them: the permit must come back each time, so
// the mutex ends free and its queue empty instead of held by nobody.
TEST(AsyncMutexTeardown, PermitsOnTheirWayToDestroyedWaitersComeBack) {
  AsyncMutex mutex;
  std::vector<std::string> order;
  {
    asio::io_context io;
    auto guard = mutex.try_lock();
    ASSERT_TRUE(guard.owns_lock());
    auto wait = [&](std::string name) -> asio::awaitable<void> {
      auto held = co_await mutex.lock();
      order.push_back(name);
    };
    auto first = spawn_task(io.get_executor(), wait("first"));
    auto second = spawn_task(io.get_executor(), wait("second"));
    io.poll();
    ASSERT_EQ(mutex.waiting(), 2u);
    guard.release();  // handed to the first waiter, whose completion never runs
    EXPECT_TRUE(mutex.is_locked());
  }
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(mutex.is_locked());
  EXPECT_EQ(mutex.waiting(), 0u);
}

}  // namespace
}  // namespace vestrel
