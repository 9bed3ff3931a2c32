#pragma once
// The sending end of the worker's command channel. Sending never blocks and may happen on any
// thread; once the worker is gone a command is dropped silently. Copies share one link: the last
// copy to go ends the channel behind the commands already sent.
//
// Included by the window: free of Boost (the channel itself lives in command_channel.cpp).
#include <memory>
#include <utility>

#include "app/worker_command.hpp"

namespace vestrel {

class CommandSender {
 public:
  struct Link;  // the channel behind the sender; defined with the channel

  explicit CommandSender(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  // Queues the command for the worker and returns at once.
  void send(WorkerCommand command) const;

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace vestrel
