#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

// Asks for a new code for the signed-in e-mail; with none known, nothing changes at all.
awaitable<void> handle(Worker& worker, WorkerCommand::ResendEmailCode) {
  std::optional<std::string> email;
  {
    auto hold = worker.shared->lock();
    email = hold->email;
  }
  if (!email) co_return;
  {
    auto hold = worker.shared->lock();
    hold->code_resent = true;
  }
  co_await worker.flows.send_sign_in_code(worker, std::move(*email));
}

}  // namespace vestrel::commands
