/*
 * Runs one worker command by finding which alternative its variant holds and awaiting the matching
 * commands::handle overload. Any exception is reported on the error stream and never reaches the
 * caller.
 */
#include "app/loop/handle_worker_command.hpp"

#include <cstdio>
#include <exception>

#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel {

namespace {

template <std::size_t I = 0>
asio::awaitable<void> dispatch(Worker& worker, WorkerCommand::Value& value) {
  if constexpr (I < std::variant_size_v<WorkerCommand::Value>) {
    if (auto* command = std::get_if<I>(&value)) {
      co_await commands::handle(worker, std::move(*command));
    } else {
      co_await dispatch<I + 1>(worker, value);
    }
  }
}

}  // namespace

asio::awaitable<void> handle_worker_command(Worker& worker, WorkerCommand command) {
  try {
    co_await dispatch(worker, command.value);
  } catch (const std::exception& failure) {
    // The number logged is the command's variant index, which stays readable after its payload was
    // moved into the handler.
    std::fprintf(stderr, "vestrel-worker: comando %zu falhou: %s\n", command.value.index(), failure.what());
  } catch (...) {
    std::fprintf(stderr, "vestrel-worker: comando %zu falhou\n", command.value.index());
  }
}

}  // namespace vestrel
