#include "core/async/task.hpp"

#include <boost/asio/error.hpp>

namespace vestrel {

void TaskHandle::abort() {
  if (!state_) return;
  asio::dispatch(state_->executor, [state = state_] {
    {
      std::lock_guard hold(state->mutex);
      if (state->outcome != TaskOutcome::Running) return;
      state->abort_requested = true;
    }
    state->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::finished() const { return outcome() != TaskOutcome::Running; }

TaskOutcome TaskHandle::outcome() const {
  if (!state_) return TaskOutcome::Running;
  std::lock_guard hold(state_->mutex);
  return state_->outcome;
}

std::string TaskHandle::failure() const {
  if (!state_) return {};
  std::lock_guard hold(state_->mutex);
  return state_->failure;
}

void TaskHandle::finish(State& state, std::exception_ptr error) {
  TaskOutcome outcome = TaskOutcome::Finished;
  std::string failure;
  bool aborted = false;
  {
    std::lock_guard hold(state.mutex);
    aborted = state.abort_requested;
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
      if (aborted && e.code() == asio::error::operation_aborted) {
        outcome = TaskOutcome::Aborted;
      } else {
        outcome = TaskOutcome::Failed;
        failure = e.what();
      }
    } catch (const std::exception& e) {
      outcome = TaskOutcome::Failed;
      failure = e.what();
    } catch (...) {
      outcome = TaskOutcome::Failed;
      failure = "unknown exception";
    }
  }
  std::lock_guard hold(state.mutex);
  state.outcome = outcome;
  state.failure = std::move(failure);
}

}  // namespace vestrel
