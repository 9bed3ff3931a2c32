#pragma once
// The worker's one command channel: unbounded, first in first out, many senders, one receiver.
//
// Sending never blocks (CommandSender, command_sender.hpp). The channel ends for the receiver once
// every sender is gone and every command sent before has been taken: the last sender to go appends
// an end mark behind the commands rather than closing the channel, since closing would drop what is
// still buffered. Dropping the receiver closes the channel; later sends are dropped silently.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <utility>

#include "app/command_sender.hpp"
#include "app/worker_command.hpp"

namespace vestrel {

namespace asio = boost::asio;

class CommandQueue;

class CommandReceiver {
 public:
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&&) noexcept = default;
  ~CommandReceiver();

  // The next command in the order sent; none once every sender is gone and nothing is left.
  // Completes on the awaiting coroutine's executor.
  asio::awaitable<std::optional<WorkerCommand>> receive();

  struct Polled {
    enum class Kind { Empty, Command, Ended } kind = Kind::Empty;
    std::optional<WorkerCommand> command;  // for Command
  };
  // Without waiting: the next command, Empty when none is buffered, or Ended when every sender is
  // gone and nothing is left.
  Polled try_receive();

  // Ends the channel now: a pending receive completes (on its own executor) with none, buffered
  // commands are dropped and later sends are dropped silently. A runtime that stops for good
  // calls it while it still exists, so no sender can complete a receive into a runtime that is gone.
  void close();

 private:
  explicit CommandReceiver(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  friend std::pair<CommandSender, CommandReceiver> make_command_channel(asio::any_io_executor executor);

  std::shared_ptr<CommandQueue> queue_;
  bool ended_ = false;
};

// Senders may live on any thread. `executor` is only the channel's nominal one: a receive
// completes on the executor of the coroutine that awaits it.
std::pair<CommandSender, CommandReceiver> make_command_channel(asio::any_io_executor executor);
// For a channel made before the receiver's runtime exists (the window makes it before it starts
// the worker thread).
std::pair<CommandSender, CommandReceiver> make_command_channel();

}  // namespace vestrel
