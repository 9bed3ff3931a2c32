#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

// Trimming, validation and every state write are the sign-in code flow's.
awaitable<void> handle(Worker& worker, WorkerCommand::SendEmailCode command) {
  co_await worker.flows.send_sign_in_code(worker, std::move(command.email));
}

}  // namespace vestrel::commands
