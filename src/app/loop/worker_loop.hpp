#pragma once
// The worker's loop: serves the command channel, the sync tick and the update tick until the
// channel is closed and empty (never, while the worker holds its own sender).
//
// No command is ever lost: the channel is polled first, and while the loop waits, a receive of
// its own deposits the command and wakes the wait, so a timer that fires at the same moment never
// cancels a taken command. Ready sources are served one per wait, in the cyclic order command,
// sync tick, update tick from a random start. Ticks catch up: overdue ones fire back to back.
#include <boost/asio/awaitable.hpp>
#include <memory>

#include "app/command_channel.hpp"

namespace vestrel {

struct Worker;

// The receiver is shared with the loop's starter, which closes it when the runtime stops for good.
boost::asio::awaitable<void> worker_main_loop(std::unique_ptr<Worker> worker, std::shared_ptr<CommandReceiver> receiver);

}  // namespace vestrel
