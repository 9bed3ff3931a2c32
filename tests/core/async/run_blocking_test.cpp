/*
 * Checks run_blocking, which runs a job on a thread pool while the awaiting coroutine is
 * suspended. It then resumes the coroutine on the io_context thread with an optional result: the
 * value on success, empty when the job throws. The last test shows how an abort through the task
 * handle meets a job that takes a std::stop_token under each OnAbort mode.
 */
#include "core/async/run_blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/async/task.hpp"

namespace vestrel {
namespace {

using namespace std::chrono_literals;

TEST(RunBlocking, ResultComesBackOnTheRuntimeThread) {
  asio::io_context io;
  asio::thread_pool pool(1);
  const auto runtime_thread = std::this_thread::get_id();
  std::thread::id job_thread, resumed_thread;
  std::optional<int> result;
  auto task = [&]() -> asio::awaitable<void> {
    // The optional is dereferenced directly because this job returns without throwing.
    result = *co_await run_blocking(pool, [&] {
      job_thread = std::this_thread::get_id();
      return 42;
    });
    resumed_thread = std::this_thread::get_id();
  };
  auto handle = spawn_task(io.get_executor(), task());
  io.run();
  EXPECT_EQ(result, 42);
  EXPECT_NE(job_thread, runtime_thread);
  EXPECT_EQ(resumed_thread, runtime_thread);
  EXPECT_EQ(handle.outcome(), TaskOutcome::Finished);
}

TEST(RunBlocking, ThrowingJobGivesNone) {
  asio::io_context io;
  asio::thread_pool pool(1);
  bool returned = false;
  auto task = [&]() -> asio::awaitable<void> {
    auto result = co_await run_blocking(pool, []() -> int { throw std::runtime_error("boom"); });
    returned = !result.has_value();
  };
  spawn_task(io.get_executor(), task());
  io.run();
  EXPECT_TRUE(returned);
}

// An abort reaches a job that takes a stop token; with OnAbort::Finish the job's result is
// delivered before the abort ends the task at its next wait.
TEST(RunBlocking, AbortStopsOrFinishesTheJob) {
  for (const OnAbort mode : {OnAbort::StopJob, OnAbort::Finish}) {
    asio::io_context io;
    asio::thread_pool pool(1);
    std::atomic<bool> started = false, release = false;
    std::optional<std::optional<std::string>> delivered;
    bool reached_next_wait = false;
    auto job = [&](std::stop_token stop) {
      started = true;
      while (!stop.stop_requested() && !release) std::this_thread::sleep_for(1ms);
      return std::string(stop.stop_requested() ? "stopped" : "completed");
    };
    auto task = [&]() -> asio::awaitable<void> {
      delivered = co_await run_blocking(pool, job, mode);
      reached_next_wait = true;
      asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
      co_await timer.async_wait(asio::use_awaitable);
    };
    auto handle = spawn_task(io.get_executor(), task());
    while (!started) io.run_one_for(1ms);
    handle.abort();
    io.poll();
    // With Finish the stop token is never triggered, so this job ends only once release is set;
    // with StopJob the stop request ends it and it returns "stopped".
    if (mode == OnAbort::Finish) release = true;
    io.run();
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(delivered->value(), mode == OnAbort::StopJob ? "stopped" : "completed");
    // In both modes the coroutine resumed with the job's result, and the abort ended it only at
    // the timer wait that follows.
    EXPECT_TRUE(reached_next_wait);
    EXPECT_EQ(handle.outcome(), TaskOutcome::Aborted);
  }
}

}  // namespace
}  // namespace vestrel
