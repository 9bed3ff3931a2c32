#pragma once
// The dispatcher: one handler per command (src/app/commands/). It never fails towards its caller;
// every outcome is written into SharedUiState.
#include <boost/asio/awaitable.hpp>

#include "app/worker_command.hpp"

namespace vestrel {

struct Worker;

boost::asio::awaitable<void> handle_worker_command(Worker& worker, WorkerCommand command);

}  // namespace vestrel
