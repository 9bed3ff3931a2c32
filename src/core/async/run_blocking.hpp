#pragma once
// Runs blocking work (Argon2id, libcurl transfers) on a thread pool and awaits its result from a
// coroutine on the single-threaded runtime, so the runtime's thread never blocks.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <optional>
#include <type_traits>

namespace vestrel {

namespace asio = boost::asio;

// The result of `job`, or none when it ended without one (it threw, or was cancelled).
template <class Job>
asio::awaitable<std::optional<std::invoke_result_t<Job&>>> run_blocking(asio::thread_pool& pool, Job job) {
  using Result = std::invoke_result_t<Job&>;
  auto on_pool = [job = std::move(job)]() mutable -> asio::awaitable<Result> { co_return job(); };
  try {
    co_return co_await asio::co_spawn(pool, std::move(on_pool), asio::use_awaitable);
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace vestrel
