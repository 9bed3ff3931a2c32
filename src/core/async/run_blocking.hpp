#pragma once
// Runs blocking work (Argon2id, libcurl transfers) on a thread pool and awaits its result from a
// coroutine on the single-threaded runtime, so the runtime's thread never blocks.
//
// The awaiting coroutine is resumed on its own executor, never on a pool thread. A running job
// cannot be torn down from outside; what an abort of the awaiting task does is chosen per call:
// a job that takes a std::stop_token is asked to stop (and the task resumes when it has returned),
// or the job is left to finish and the task receives its result before the abort takes effect at
// its next wait.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vestrel {

namespace asio = boost::asio;

enum class OnAbort {
  StopJob,  // the job's stop token is requested; a job without one runs to its end regardless
  Finish,   // the job runs to its end and the awaiting task receives its result
};

namespace detail {

template <class Job>
decltype(auto) invoke_job(Job& job, std::stop_token stop) {
  if constexpr (std::is_invocable_v<Job&, std::stop_token>) {
    return job(std::move(stop));
  } else {
    return job();
  }
}

template <class Job>
using JobResult = std::decay_t<decltype(invoke_job(std::declval<Job&>(), std::stop_token{}))>;

}  // namespace detail

// The result of `job`, or none when it threw. `pool` must outlive the wait.
template <class Job>
asio::awaitable<std::optional<detail::JobResult<Job>>> run_blocking(asio::thread_pool& pool, Job job,
                                                                    OnAbort on_abort = OnAbort::StopJob) {
  using Result = detail::JobResult<Job>;
  static_assert(!std::is_void_v<Result>, "run_blocking needs a job that returns a value");

  auto initiate = [&pool, on_abort](auto handler, Job job) {
    auto stop = std::make_shared<std::stop_source>();
    if (on_abort == OnAbort::StopJob) {
      auto slot = asio::get_associated_cancellation_slot(handler);
      if (slot.is_connected()) {
        slot.assign([stop](asio::cancellation_type type) {
          if (type != asio::cancellation_type::none) stop->request_stop();
        });
      }
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(pool, [handler = std::move(handler), job = std::move(job), stop, work = std::move(work)]() mutable {
      std::optional<Result> result;
      try {
        result.emplace(detail::invoke_job(job, stop->get_token()));
      } catch (...) {
        result.reset();
      }
      auto home = work.get_executor();
      asio::post(home, [handler = std::move(handler), result = std::move(result)]() mutable {
        // The slot belongs to the awaiting task's thread: release our cancellation hook there.
        asio::get_associated_cancellation_slot(handler).clear();
        std::move(handler)(std::move(result));
      });
      work.reset();
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<Result>)>(
      initiate, asio::use_awaitable, std::move(job));
}

}  // namespace vestrel
