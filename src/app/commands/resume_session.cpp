#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

// With a stored session, the vault is opened for its own e-mail and user id; without one, the
// sign-in screen. The session lock is released before the shared state is taken.
awaitable<void> handle(Worker& worker, WorkerCommand::ResumeSession) {
  auto session = worker.backend->current_session();
  if (!session) {
    {
      auto hold = worker.shared->lock();
      hold->phase = Phase::SignIn{};
    }
    co_return;
  }
  std::string email = session->email;
  const Uuid user_id = session->user_id;
  session.reset();  // the token copies are zero-filled here
  co_await worker.flows.open_vault_after_sign_in(worker, std::move(email), user_id);
}

}  // namespace vestrel::commands
