// The worker thread as the window meets it: the latency from sending a command that needs no
// network (UseOtherEmail) to the repaint callable, beside a bare Asio round trip to a thread
// running an io_context; and the CPU time the worker thread uses over 10 s with an unlocked vault
// and nothing to do.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/command_channel.hpp"
#include "app/shared_ui_state.hpp"
#include "app/loop/worker_thread.hpp"

namespace vestrel {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

void wait_for(const std::atomic<long>& counter, long target) {
  while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

// A worker thread in a fresh data folder whose backend address leads nowhere (nothing here
// reaches it).
class RunningWorker {
 public:
  explicit RunningWorker(bool unlocked_vault) {
    folder_ = fs::temp_directory_path() / ("vestrel-worker-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ::setenv("VESTREL_DATA_DIR", folder_.c_str(), 1);
    ::setenv("VESTREL_SUPABASE_URL", "http://127.0.0.1:9", 1);
    shared = std::make_shared<SharedUi>();
    if (unlocked_vault) {
      auto hold = shared->lock();
      Key32 key;
      hold->vault.emplace(std::make_shared<VaultFile>(), Uuid{}, key);
      hold->vault_file = hold->vault->vault_file;
      hold->phase = Phase::Unlocked{};
    }
    RepaintNotifier repaint([this] { repaints.fetch_add(1, std::memory_order_release); });
    auto channel = make_command_channel();
    sender.emplace(channel.first);
    WorkerOptions options;
    options.stop = stop_;
    thread_ = std::thread(
        [this, repaint, options](CommandSender own, CommandReceiver receiver) mutable {
          worker_thread_main(shared, std::move(own), repaint, std::move(receiver), std::move(options));
        },
        std::move(channel.first), std::move(channel.second));
  }
  ~RunningWorker() {
    stop_->request();
    thread_.join();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  double thread_cpu_seconds() {
    clockid_t clock;
    pthread_getcpuclockid(thread_.native_handle(), &clock);
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }

  SharedUiHandle shared;
  std::atomic<long> repaints{0};
  std::optional<CommandSender> sender;

 private:
  fs::path folder_;
  std::shared_ptr<WorkerStop> stop_ = std::make_shared<WorkerStop>();
  std::thread thread_;
};

void BM_BareAsioRoundTrip(benchmark::State& state) {
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  std::atomic<long> done{0};
  long sent = 0;
  for (auto _ : state) {
    asio::post(io, [&done] { done.fetch_add(1, std::memory_order_release); });
    wait_for(done, ++sent);
  }
  guard.reset();
  runner.join();
}
BENCHMARK(BM_BareAsioRoundTrip)->UseRealTime();

void BM_UseOtherEmailToRepaint(benchmark::State& state) {
  RunningWorker worker(false);
  long expected = 0;
  for (auto _ : state) {
    expected = worker.repaints.load() + 1;
    worker.sender->send(WorkerCommand::UseOtherEmail{});
    wait_for(worker.repaints, expected);
  }
}
BENCHMARK(BM_UseOtherEmailToRepaint)->UseRealTime();

// CPU of the worker thread over 10 s, as a share of one core (the goal: well under 0.5 %).
void BM_IdleWorkerCpu(benchmark::State& state) {
  RunningWorker worker(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // start-up and the first sync tick
  for (auto _ : state) {
    const double before = worker.thread_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = worker.thread_cpu_seconds() - before;
    state.counters["worker_cpu_ms"] = used * 1e3;
    state.counters["share_of_core_pct"] = used / 10.0 * 100.0;
    state.counters["worker_cpu_since_start_ms"] = worker.thread_cpu_seconds() * 1e3;
  }
}
BENCHMARK(BM_IdleWorkerCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vestrel
