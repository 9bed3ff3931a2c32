#include "app/command_channel.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>

namespace vestrel {

// The channel's buffer is a deque whose limit is only compared against, so the largest limit
// makes it unbounded. A message carrying an error code is the end mark.
using CommandQueueBase = asio::experimental::concurrent_channel<void(boost::system::error_code, WorkerCommand)>;

class CommandQueue : public CommandQueueBase {
 public:
  explicit CommandQueue(asio::any_io_executor executor)
      : CommandQueueBase(std::move(executor), std::numeric_limits<std::size_t>::max()) {}
};

struct CommandSender::Link {
  explicit Link(std::shared_ptr<CommandQueue> q) : queue(std::move(q)) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { queue->try_send(asio::error::eof, WorkerCommand{}); }

  std::shared_ptr<CommandQueue> queue;
};

void CommandSender::send(WorkerCommand command) const {
  // Fails only when the receiver is gone; the command is then meant to be dropped.
  link_->queue->try_send(boost::system::error_code{}, std::move(command));
}

CommandReceiver::~CommandReceiver() { close(); }

void CommandReceiver::close() {
  if (queue_) queue_->close();
  ended_ = true;
}

asio::awaitable<std::optional<WorkerCommand>> CommandReceiver::receive() {
  if (ended_) co_return std::nullopt;
  auto [error, command] = co_await queue_->async_receive(asio::as_tuple(asio::use_awaitable));
  if (error) {
    ended_ = true;
    queue_->close();  // so that a further receive ends at once too
    co_return std::nullopt;
  }
  co_return std::move(command);
}

CommandReceiver::Polled CommandReceiver::try_receive() {
  if (ended_) return {Polled::Kind::Ended, std::nullopt};
  Polled polled;
  const bool taken = queue_->try_receive([&polled](boost::system::error_code error, WorkerCommand command) {
    if (error) {
      polled.kind = Polled::Kind::Ended;
    } else {
      polled.kind = Polled::Kind::Command;
      polled.command.emplace(std::move(command));
    }
  });
  if (!taken) return {Polled::Kind::Empty, std::nullopt};
  if (polled.kind == Polled::Kind::Ended) {
    ended_ = true;
    queue_->close();
  }
  return polled;
}

std::pair<CommandSender, CommandReceiver> make_command_channel(asio::any_io_executor executor) {
  auto queue = std::make_shared<CommandQueue>(std::move(executor));
  auto link = std::make_shared<CommandSender::Link>(queue);
  return {CommandSender(std::move(link)), CommandReceiver(std::move(queue))};
}

std::pair<CommandSender, CommandReceiver> make_command_channel() {
  return make_command_channel(asio::any_io_executor(asio::system_executor()));
}

}  // namespace vestrel
