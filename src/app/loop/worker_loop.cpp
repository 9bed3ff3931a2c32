/*
 * Drives the worker as one coroutine that serves the command channel, a periodic sync tick and,
 * once a ResumeSession command has been handled, a periodic update tick, serving one ready source
 * per pass. A detached receive_into coroutine and the loop share an Inbox. The receive fills it
 * and cancels the timer the loop waits on, so a command arriving mid-wait wakes the loop at once.
 * Ready sources are chosen from a random starting point, so no fixed source always wins.
 */
#include "app/loop/worker_loop.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <array>
#include <cstdio>
#include <exception>
#include <random>

#include "app/loop/handle_worker_command.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"
#include "core/async/catch_up_ticker.hpp"

namespace vestrel {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// What the loop's own receive leaves for it. A receive, once started, is never cancelled: its
// command lands here and the loop's wait is woken, so racing it against a timer loses nothing.
struct Inbox {
  explicit Inbox(asio::any_io_executor executor) : wake(std::move(executor)) {}
  std::optional<WorkerCommand> command;
  // True from the spawn of receive_into until it completes; meanwhile the loop neither polls the
  // channel nor spawns a second receive, since that receive owns the next command.
  bool receiving = false;
  bool ended = false;  // every sender gone and nothing left
  asio::steady_timer wake;
};

asio::awaitable<void> receive_into(std::shared_ptr<CommandReceiver> receiver, std::shared_ptr<Inbox> inbox) {
  auto command = co_await receiver->receive();
  inbox->receiving = false;
  if (command) {
    inbox->command = std::move(command);
  } else {
    inbox->ended = true;
  }
  // Cancelling the timer ends the loop's wait early; the wait uses as_tuple, so the cancellation
  // comes back as a result rather than an exception.
  inbox->wake.cancel();
}

enum Source : std::size_t { kCommand = 0, kSyncTick = 1, kUpdateTick = 2 };

// The setting is copied under the shared mutex and the hold is released before the network check,
// so the mutex is never held across that wait.
asio::awaitable<void> serve_update_tick(Worker& worker) {
  bool auto_update = false;
  {
    auto hold = worker.shared->lock();
    auto_update = hold->settings.auto_update;
  }
  if (!auto_update) co_return;
  try {
    co_await worker.flows.check_for_update(worker, false);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vestrel-worker: verificação de atualização falhou: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "vestrel-worker: verificação de atualização falhou\n");
  }
  // Repaint is requested after a failed check too, and only once no hold on the shared state
  // remains.
  worker.repaint.notify();
}

void serve_sync_tick(Worker& worker) {
  bool unlocked = false;
  {
    auto hold = worker.shared->lock();
    unlocked = hold->phase.is<Phase::Unlocked>();
  }
  // Zero delay starts a sync pass at once; outside Unlocked the tick has already been taken and is
  // simply dropped.
  if (unlocked) spawn_sync_task(worker, std::chrono::nanoseconds(0));
}

}  // namespace

asio::awaitable<void> worker_main_loop(std::unique_ptr<Worker> worker, std::shared_ptr<CommandReceiver> receiver) {
  auto executor = co_await asio::this_coro::executor;
  auto inbox = std::make_shared<Inbox>(executor);
  CatchUpTicker sync_tick(worker->timings.sync_period);
  CatchUpTicker update_tick(worker->timings.update_period);
  // The first update check waits until the start-up command was served, so the busy screen never
  // waits on the network for it.
  bool session_resumed = false;
  std::minstd_rand random(std::random_device{}());

  for (;;) {
    if (!inbox->command && !inbox->receiving && !inbox->ended) {
      auto polled = receiver->try_receive();
      if (polled.kind == CommandReceiver::Polled::Kind::Command) inbox->command = std::move(polled.command);
      if (polled.kind == CommandReceiver::Polled::Kind::Ended) inbox->ended = true;
    }
    const auto now = Clock::now();
    const std::array<bool, 3> ready = {inbox->command.has_value(), sync_tick.due(now),
                                       session_resumed && update_tick.due(now)};
    if (!ready[kCommand] && !ready[kSyncTick] && !ready[kUpdateTick]) {
      // Returns only when the channel has ended and no source is ready, so ticks already due are
      // still served first.
      if (inbox->ended) co_return;  // closed and empty
      if (!inbox->receiving) {
        inbox->receiving = true;
        asio::co_spawn(executor, receive_into(receiver, inbox), asio::detached);
      }
      auto wake_at = sync_tick.next_due();
      if (session_resumed) wake_at = std::min(wake_at, update_tick.next_due());
      inbox->wake.expires_at(wake_at);
      // Woken either by the deadline or by receive_into's cancel; either way the loop re-evaluates
      // every source from the top.
      co_await inbox->wake.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }

    const std::size_t start = std::uniform_int_distribution<std::size_t>(0, 2)(random);
    std::size_t source = start;
    // Example: start 1 with only the command ready; step 0 tries (1+1)%3=2, not ready; step 1
    // tries (1+2)%3=0, ready, so the command is served.
    for (std::size_t step = 0; step < 3 && !ready[source]; ++step) source = (start + step + 1) % 3;

    if (source == kCommand) {
      WorkerCommand command = std::move(*inbox->command);
      inbox->command.reset();
      const bool resume = command.is<WorkerCommand::ResumeSession>();
      co_await handle_worker_command(*worker, std::move(command));
      // Set after the handler returns even when it failed, since handle_worker_command catches
      // every failure itself.
      if (resume) session_resumed = true;
      worker->repaint.notify();
    } else if (source == kSyncTick) {
      sync_tick.take();
      serve_sync_tick(*worker);
    } else {
      update_tick.take();
      co_await serve_update_tick(*worker);
    }
  }
}

}  // namespace vestrel
