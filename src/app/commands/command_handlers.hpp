#pragma once
// One handler per worker command, each in a file of its own. A handler owns its payload and
// releases it when done; the commands of the multi-step flows only route to them (Worker::flows).
#include <boost/asio/awaitable.hpp>

#include "app/worker_command.hpp"

namespace vestrel {

struct Worker;

namespace commands {

using boost::asio::awaitable;

awaitable<void> handle(Worker& worker, WorkerCommand::ResumeSession command);
awaitable<void> handle(Worker& worker, WorkerCommand::SendEmailCode command);
awaitable<void> handle(Worker& worker, WorkerCommand::VerifyEmailCode command);
awaitable<void> handle(Worker& worker, WorkerCommand::UseOtherEmail command);
awaitable<void> handle(Worker& worker, WorkerCommand::ResendEmailCode command);
awaitable<void> handle(Worker& worker, WorkerCommand::CreateVault command);
awaitable<void> handle(Worker& worker, WorkerCommand::UnlockWithPassword command);
awaitable<void> handle(Worker& worker, WorkerCommand::UnlockWithRecoveryKey command);
awaitable<void> handle(Worker& worker, WorkerCommand::SyncNow command);
awaitable<void> handle(Worker& worker, WorkerCommand::SyncSoon command);
awaitable<void> handle(Worker& worker, WorkerCommand::NewRecoveryKit command);
awaitable<void> handle(Worker& worker, WorkerCommand::SignOut command);
awaitable<void> handle(Worker& worker, WorkerCommand::DeleteAccount command);
awaitable<void> handle(Worker& worker, WorkerCommand::HandleAuthCallback command);
awaitable<void> handle(Worker& worker, WorkerCommand::CheckForUpdates command);
awaitable<void> handle(Worker& worker, WorkerCommand::InstallUpdate command);

}  // namespace commands
}  // namespace vestrel
