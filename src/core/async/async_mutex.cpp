#include "core/async/async_mutex.hpp"

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <cassert>

namespace vestrel {

AsyncMutexGuard& AsyncMutexGuard::operator=(AsyncMutexGuard&& other) noexcept {
  if (this != &other) {
    release();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

void AsyncMutexGuard::release() {
  if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
}

AsyncMutex::~AsyncMutex() {
  assert(!locked_ && queue_.empty() && "AsyncMutex destroyed while held or awaited");
}

asio::awaitable<AsyncMutexGuard> AsyncMutex::lock() {
  auto initiate = [this](auto handler) {
    asio::any_io_executor executor = asio::get_associated_executor(handler);
    start_wait(Handler(std::move(handler)), std::move(executor));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      initiate, asio::use_awaitable);
  // The permit is ours from here on: the guard is made before anything else can suspend us.
  co_return AsyncMutexGuard(this);
}

AsyncMutexGuard AsyncMutex::try_lock() {
  std::lock_guard hold(state_mutex_);
  if (locked_) return AsyncMutexGuard();
  locked_ = true;
  return AsyncMutexGuard(this);
}

bool AsyncMutex::is_locked() const {
  std::lock_guard hold(state_mutex_);
  return locked_;
}

std::size_t AsyncMutex::waiting() const {
  std::lock_guard hold(state_mutex_);
  return queue_.size();
}

void AsyncMutex::start_wait(Handler handler, asio::any_io_executor executor) {
  std::unique_lock hold(state_mutex_);
  if (!locked_) {
    locked_ = true;
    hold.unlock();
    complete(Waiter{std::move(handler), std::move(executor)}, {});
    return;
  }
  auto slot = asio::get_associated_cancellation_slot(handler);
  auto waiter = std::make_shared<Waiter>(Waiter{std::move(handler), std::move(executor)});
  queue_.push_back(waiter);
  hold.unlock();
  if (slot.is_connected()) {
    std::weak_ptr<Waiter> weak = waiter;
    slot.assign([this, weak](asio::cancellation_type type) {
      if (type == asio::cancellation_type::none) return;
      if (auto still_queued = weak.lock()) cancel_wait(still_queued);
    });
  }
}

void AsyncMutex::cancel_wait(const WaiterPtr& waiter) {
  std::unique_lock hold(state_mutex_);
  const auto found = std::find(queue_.begin(), queue_.end(), waiter);
  if (found == queue_.end()) return;  // already granted: the task receives the permit and releases it
  queue_.erase(found);
  Waiter leaving = std::move(*waiter);
  hold.unlock();
  complete(std::move(leaving), asio::error::operation_aborted);
}

void AsyncMutex::unlock() {
  std::unique_lock hold(state_mutex_);
  assert(locked_ && "AsyncMutex released without being held");
  if (queue_.empty()) {
    locked_ = false;
    return;
  }
  // Hand the permit over directly: it stays locked for the next waiter.
  Waiter next = std::move(*queue_.front());
  queue_.pop_front();
  hold.unlock();
  complete(std::move(next), {});
}

// A granted permit on its way to its waiter. When the completion is destroyed without running (its
// runtime is torn down with the waiter still suspended), the permit goes back to the mutex: the
// next waiter gets it, or the mutex ends unlocked, never held by nobody.
class AsyncMutex::PermitInTransit {
 public:
  explicit PermitInTransit(AsyncMutex* mutex) : mutex_(mutex) {}
  PermitInTransit(PermitInTransit&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  PermitInTransit(const PermitInTransit&) = delete;
  PermitInTransit& operator=(const PermitInTransit&) = delete;
  PermitInTransit& operator=(PermitInTransit&&) = delete;
  ~PermitInTransit() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  void hand_over() { mutex_ = nullptr; }

 private:
  AsyncMutex* mutex_;
};

// Completions are always posted, never run inline: the caller may be inside a cancellation slot
// handler or a guard's destructor, and the waiter must resume on its own executor.
void AsyncMutex::complete(Waiter waiter, boost::system::error_code ec) {
  struct Completion {
    Handler handler;
    // Declared after the handler, so destroyed before it: the permit is back while whatever the
    // handler keeps alive (the mutex's owner among it) still exists.
    PermitInTransit permit;
    boost::system::error_code ec;
    void operator()() {
      if (!ec) permit.hand_over();  // the waiter's guard owns it from here
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(ec);
    }
  };
  AsyncMutex* granted = ec ? nullptr : this;
  asio::post(waiter.executor, Completion{std::move(waiter.handler), PermitInTransit(granted), ec});
}

}  // namespace vestrel
