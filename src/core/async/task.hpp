#pragma once
// Tasks on the runtime that can be aborted through their handle and that never lose an exception.
//
// asio::detached swallows whatever a task throws; spawn_task catches it inside the task and keeps
// its description in the handle's outcome instead. Aborting emits terminal cancellation into the
// task: a wait that supports it ends with operation_aborted at once, otherwise the task stops at
// its next wait. Releasing the handle detaches the task: it runs on, and can no longer be aborted.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/system/system_error.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vestrel {

namespace asio = boost::asio;

enum class [[nodiscard]] TaskOutcome {
  Running,
  Finished,  // returned normally
  Aborted,   // ended by an exception after an abort through its handle
  Failed,    // ended by an exception, kept in `failure`
};

class TaskHandle {
 public:
  TaskHandle() = default;

  // Asks the task to stop; does nothing once it has ended. Callable from any thread: the signal is
  // emitted on the task's own executor.
  void abort();

  bool finished() const;
  TaskOutcome outcome() const;
  std::string failure() const;  // what the exception said, for a failed task

 private:
  struct State {
    explicit State(asio::any_io_executor ex) : executor(std::move(ex)) {}
    asio::any_io_executor executor;
    // Emitted and connected on the executor's thread only; lives as long as the task's
    // completion handler holds the state, which outlives the task's last use of the slot.
    asio::cancellation_signal signal;
    mutable std::mutex mutex;
    bool abort_requested = false;
    TaskOutcome outcome = TaskOutcome::Running;
    std::string failure;
  };

  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;

  template <class Awaitable>
  friend TaskHandle spawn_task(asio::any_io_executor executor, Awaitable task);
  static void finish(State& state, std::exception_ptr error);
};

// Starts `task` (an asio::awaitable<void>) on `executor`.
template <class Awaitable>
TaskHandle spawn_task(asio::any_io_executor executor, Awaitable task) {
  auto state = std::make_shared<TaskHandle::State>(executor);
  auto on_done = [state](std::exception_ptr error) { TaskHandle::finish(*state, std::move(error)); };
  asio::co_spawn(executor, std::move(task), asio::bind_cancellation_slot(state->signal.slot(), std::move(on_done)));
  return TaskHandle(std::move(state));
}

}  // namespace vestrel
