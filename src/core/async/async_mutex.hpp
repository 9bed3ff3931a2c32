#pragma once
// An asynchronous mutex with one permit, granted strictly in the order of the requests (Asio has
// none). A waiter whose task is aborted leaves the queue without ever holding the permit; the
// permit is handed straight from the releasing holder to the next waiter, so no later request can
// overtake a queued one. The guard releases on every exit, exceptions included.
//
// Safe to use from several threads; each waiter is resumed on its own executor.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vestrel {

namespace asio = boost::asio;

class AsyncMutex;

class AsyncMutexGuard {
 public:
  AsyncMutexGuard() = default;
  AsyncMutexGuard(AsyncMutexGuard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  AsyncMutexGuard& operator=(AsyncMutexGuard&& other) noexcept;
  AsyncMutexGuard(const AsyncMutexGuard&) = delete;
  AsyncMutexGuard& operator=(const AsyncMutexGuard&) = delete;
  ~AsyncMutexGuard() { release(); }

  bool owns_lock() const { return mutex_ != nullptr; }
  void release();

 private:
  friend class AsyncMutex;
  explicit AsyncMutexGuard(AsyncMutex* mutex) : mutex_(mutex) {}
  AsyncMutex* mutex_ = nullptr;
};

class AsyncMutex {
 public:
  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  ~AsyncMutex();

  // Waits for the permit. An abort of the waiting task while it is queued ends the wait with
  // boost::system::system_error (operation_aborted) and leaves the queue as if it had never asked.
  asio::awaitable<AsyncMutexGuard> lock();

  // The permit at once, or a guard that owns nothing when it is held or waited for.
  AsyncMutexGuard try_lock();

  bool is_locked() const;
  std::size_t waiting() const;

 private:
  friend class AsyncMutexGuard;
  using Handler = asio::any_completion_handler<void(boost::system::error_code)>;
  struct Waiter {
    Handler handler;
    asio::any_io_executor executor;  // where the waiter resumes
  };
  using WaiterPtr = std::shared_ptr<Waiter>;
  class PermitInTransit;

  void start_wait(Handler handler, asio::any_io_executor executor);
  void cancel_wait(const WaiterPtr& waiter);
  void unlock();
  void complete(Waiter waiter, boost::system::error_code ec);

  mutable std::mutex state_mutex_;
  bool locked_ = false;
  std::deque<WaiterPtr> queue_;
};

}  // namespace vestrel
