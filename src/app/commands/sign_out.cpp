#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

// The busy state spans the whole sign-out and is closed however the flow ended.
awaitable<void> handle(Worker& worker, WorkerCommand::SignOut) {
  worker.mark_busy();
  try {
    co_await worker.flows.sign_out(worker);
  } catch (...) {
    worker.clear_busy();
    throw;
  }
  worker.clear_busy();
}

}  // namespace vestrel::commands
