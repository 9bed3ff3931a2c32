#pragma once
// The worker's one command channel: unbounded, first in first out, many senders, one receiver.
//
// Sending never blocks. The channel ends for the receiver once every sender is gone and every
// command sent before has been taken: the last sender to go appends an end mark behind the
// commands rather than closing the channel, since closing would drop what is still buffered.
// Dropping the receiver closes the channel; later sends are dropped silently.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <utility>

#include "app/worker_command.hpp"

namespace vestrel {

namespace asio = boost::asio;

class CommandQueue;

class CommandSender {
 public:
  // Queues the command for the worker and returns at once. Callable from any thread.
  void send(WorkerCommand command) const;

 private:
  struct Link;
  explicit CommandSender(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  friend std::pair<CommandSender, class CommandReceiver> make_command_channel(asio::any_io_executor executor);

  std::shared_ptr<Link> link_;  // shared by every copy; the last copy to go ends the channel
};

class CommandReceiver {
 public:
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&&) noexcept = default;
  ~CommandReceiver();

  // The next command in the order sent; none once every sender is gone and nothing is left.
  asio::awaitable<std::optional<WorkerCommand>> receive();

 private:
  explicit CommandReceiver(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  friend std::pair<CommandSender, CommandReceiver> make_command_channel(asio::any_io_executor executor);

  std::shared_ptr<CommandQueue> queue_;
};

// The receiver waits on `executor`; senders may live on any thread.
std::pair<CommandSender, CommandReceiver> make_command_channel(asio::any_io_executor executor);

}  // namespace vestrel
