/*
 * Checks the outcome a TaskHandle from spawn_task records: Running while suspended, Aborted after
 * abort(), Failed with the exception's message when the coroutine throws, and Finished on a normal
 * return. It also shows that a cancellation not made through the handle counts as a failure, and
 * that dropping the handle leaves the task running.
 */
#include "core/async/task.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

namespace vestrel {
namespace {

using namespace std::chrono_literals;

TEST(Task, OutcomesAreKept) {
  asio::io_context io;
  bool after_wait = false;
  auto waits = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await timer.async_wait(asio::use_awaitable);
    after_wait = true;
  };
  auto fails = []() -> asio::awaitable<void> {
    // Suspends once, so the throw comes from a later handler.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    throw std::logic_error("broken invariant");
  };
  auto returns = []() -> asio::awaitable<void> { co_return; };

  auto aborted = spawn_task(io.get_executor(), waits());
  auto failed = spawn_task(io.get_executor(), fails());
  auto finished = spawn_task(io.get_executor(), returns());
  io.poll();
  EXPECT_EQ(aborted.outcome(), TaskOutcome::Running);
  aborted.abort();
  io.run();
  // The abort ended waits at its timer wait, so the line after the wait never ran.
  EXPECT_FALSE(after_wait);
  EXPECT_EQ(aborted.outcome(), TaskOutcome::Aborted);
  EXPECT_EQ(failed.outcome(), TaskOutcome::Failed);
  EXPECT_EQ(failed.failure(), "broken invariant");
  EXPECT_EQ(finished.outcome(), TaskOutcome::Finished);
  finished.abort();  // after the end: nothing happens
  io.run();
  EXPECT_EQ(finished.outcome(), TaskOutcome::Finished);
}

// A timer cancelled by someone else is a failure of the task, not an abort through its handle.
TEST(Task, ForeignCancellationIsNotAnAbort) {
  asio::io_context io;
  asio::steady_timer timer(io, std::chrono::hours(1));
  auto waits = [&]() -> asio::awaitable<void> { co_await timer.async_wait(asio::use_awaitable); };
  auto handle = spawn_task(io.get_executor(), waits());
  io.poll();
  // Cancelling the timer directly makes async_wait throw operation_aborted inside the coroutine;
  // since the handle never asked for it, the task is recorded as Failed.
  timer.cancel();
  io.run();
  EXPECT_EQ(handle.outcome(), TaskOutcome::Failed);
}

// Releasing the handle detaches the task: it runs on to its end.
TEST(Task, ReleasedHandleDetaches) {
  asio::io_context io;
  bool done = false;
  auto waits = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
    co_await timer.async_wait(asio::use_awaitable);
    done = true;
  };
  { auto handle = spawn_task(io.get_executor(), waits()); }
  io.run();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vestrel
