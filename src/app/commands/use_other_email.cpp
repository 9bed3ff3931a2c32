#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

// Back to the e-mail entry, whatever the phase; no network, no busy state.
awaitable<void> handle(Worker& worker, WorkerCommand::UseOtherEmail) {
  {
    auto hold = worker.shared->lock();
    hold->clear_notice();
    hold->phase = Phase::SignIn{};
    hold->code_resent = false;
  }
  co_return;
}

}  // namespace vestrel::commands
