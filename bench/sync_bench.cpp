// A first sync that pulls 10,000 events from the stand-in backend on loopback, and one pass that
// pushes 1,000 pending events: time per pass, and the bytes of "vault.json" written by it (the
// file is rewritten whole after every page and every accepted chunk).
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <sys/stat.h>

#include "base/random.hpp"
#include "core/encoding/base64.hpp"
#include "core/store/write_file_atomic.hpp"
#include "core/sync/sync_pass.hpp"
#include "net/supabase/backend_config.hpp"
#include "net/supabase/supabase_client.hpp"
#include "devbackend/dev_backend.hpp"

namespace vestrel {
namespace {

namespace fs = std::filesystem;

// Forwards to the client and adds up the size of every new "vault.json" it sees between calls.
class CountingBackend final : public SyncBackend {
 public:
  // observe() may have just added the size of a "vault.json" left from before; zeroing the count
  // here keeps it out, while last_inode_ stays set so that same file is not counted later either.
  CountingBackend(std::shared_ptr<SupabaseClient> client, fs::path file) : client_(std::move(client)), file_(std::move(file)) {
    observe();  // what was there before the pass is not its write
    bytes_written = 0;
  }

  // Each forwarded call first looks at the file, so a save made since the previous call is counted
  // before the next request goes out; a save after the last call is seen only by a caller's own
  // final observe(), as Rig::sync does.
  boost::asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) override {
    observe();
    co_return co_await client_->pull_events(after_seq);
  }
  boost::asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t head, std::vector<PushRow> rows) override {
    observe();
    co_return co_await client_->push_events(head, std::move(rows));
  }

  // Each save replaces the file through a rename, so a new inode means a new write.
  void observe() {
    struct stat info {};
    // A failed stat (no file yet) counts nothing, and an unchanged inode means no save since the
    // last look, so the total is the sum of the sizes of the distinct files seen at the
    // observations.
    if (::stat(file_.c_str(), &info) == 0 && info.st_ino != last_inode_) {
      last_inode_ = info.st_ino;
      bytes_written += static_cast<std::uint64_t>(info.st_size);
    }
  }

  // Public so Rig::sync can read it after its final observe().
  std::uint64_t bytes_written = 0;

 private:
  std::shared_ptr<SupabaseClient> client_;
  fs::path file_;
  ino_t last_inode_ = 0;
};

// One dev backend, one signed-in session and one HTTP client serve every run of a benchmark; each
// run syncs into its own device folder under `folder`, which the destructor deletes with
// everything in it.
struct Rig {
  std::unique_ptr<devbackend::DevBackend> backend;
  devbackend::Caller caller;
  // Members are destroyed in reverse order, so the client declared below goes before this pool it
  // was created on, and both before the backend.
  boost::asio::thread_pool pool{2};
  std::shared_ptr<SupabaseClient> client;
  fs::path folder = fs::temp_directory_path() / ("vestrel-sync-bench-" + new_uuid_v4().to_string());

  Rig() {
    devbackend::DevBackendOptions options;
    options.print_emails = false;
    // value() throws when the backend cannot start, so the benchmark ends rather than running
    // against nothing.
    backend = devbackend::DevBackend::start(std::move(options)).value();
    const std::string user_id = *backend->store().user_for_email("bench@example.com", true);
    const auto issued = backend->store().open_session(user_id);
    caller = devbackend::Caller{user_id, "", "bench@example.com"};
    // The client starts from the tokens the store issued directly, so no sign-in request is made.
    Session session{SecretText(issued.access_token), SecretText(issued.refresh_token), issued.expires_at,
                    *Uuid::parse(user_id), "bench@example.com"};
    auto http = HttpClient::create(backend_http_client_config(backend->base_url()), pool).value();
    client = std::make_shared<SupabaseClient>(backend->base_url(), backend->anon_key(), http, [](const Session*) {},
                                              std::move(session));
  }
  ~Rig() { fs::remove_all(folder); }

  // Server-side events as another device would have pushed them (300-byte blobs).
  void preload(int count) {
    // All `count` events go to the server in a single push; each has its own fresh client_id and
    // random 300-byte blob.
    nlohmann::json events = nlohmann::json::array();
    std::vector<std::uint8_t> blob(300);
    for (int i = 0; i < count; ++i) {
      fill_random(blob);
      events.push_back({{"blob", base64_encode(blob)}, {"client_id", new_uuid_v4().to_string()}, {"event_id", new_uuid_v7().to_string()}});
    }
    backend->events().push(caller, {{"events", events}, {"expected_head", backend->events().head(caller.user_id)}}, {});
  }

  // Loads or creates the vault in `device`, runs one sync pass on a private io_context until it is
  // done, and returns the pass's outcome with the bytes of every "vault.json" it wrote.
  std::pair<std::expected<SyncOutcome, SyncError>, std::uint64_t> sync(const fs::path& device) {
    fs::create_directories(device);
    auto file = VaultFile::load(device).value();
    auto counting = std::make_shared<CountingBackend>(client, device / "vault.json");
    boost::asio::io_context io;
    std::optional<std::expected<SyncOutcome, SyncError>> result;
    boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> { result = co_await run_sync_pass(counting, file); },
                          boost::asio::detached);
    io.run();
    // Catches the save made after the pass's last backend call, which no forwarded call would see.
    counting->observe();
    return {std::move(*result), counting->bytes_written};
  }
};

void BM_FirstSyncPulls10000(benchmark::State& state) {
  Rig rig;
  rig.preload(10'000);
  std::uint64_t bytes = 0;
  int run = 0;
  for (auto _ : state) {
    // A new folder per run makes every run a first sync from an empty vault against the same
    // 10,000 server events.
    auto [result, written] = rig.sync(rig.folder / ("device-" + std::to_string(run++)));
    if (!result) state.SkipWithError("sync failed");
    // Only the last run's bytes reach the counter.
    bytes = written;
  }
  state.counters["vault_json_bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstSyncPulls10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of that first sync: the same pages pulled through the same client, and after each
// page the bytes the file then holds written and synced (the rows' text made with the clock
// stopped).
void BM_FirstSyncFloor10000(benchmark::State& state) {
  Rig rig;
  rig.preload(10'000);
  int run = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const fs::path device = rig.folder / ("floor-" + std::to_string(run++));
    fs::create_directories(device);
    boost::asio::io_context io;
    bool ok = false;
    bytes = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          // The events array is left open: each page appends its rows, closes the text with "]}",
          // writes it, and trims the two characters again.
          std::string text = R"({"owner_user_id":null,"client_id":null,"head_seq":0,"meta":{},"events":[)";
          std::int64_t after = 0;
          for (;;) {
            auto page = co_await rig.client->pull_events(after);
            // A failed pull or write returns with ok still false, which is reported after
            // io.run().
            if (!page) co_return;
            if (page->empty()) break;
            // The clock stops while rows are encoded, so the timed work is the pull and the file
            // write.
            state.PauseTiming();
            for (const RemoteRow& remote : *page) {
              // The text ends in '[' only while no row has been written, so every row but the
              // first gets a comma.
              if (text.back() != '[') text += ',';
              Row{remote.event_id, remote.client_id, remote.blob, remote.seq, remote.seq}.write_json(text);
            }
            // The next pull asks for what comes after this page's last seq.
            after = page->back().seq;
            text += "]}";
            state.ResumeTiming();
            if (!write_file_atomic(device / "vault.json", text)) co_return;
            // Every page's write is counted whole: the k-th write holds k pages of rows, so the
            // total grows with the square of the page count.
            bytes += text.size();
            // A text ending in `}]}` goes back to ending in `}`, ready for a comma and the next
            // row.
            text.resize(text.size() - 2);
            // A short page means the server had no more; after a full page one more pull is made,
            // and it may come back empty and break above.
            if (static_cast<std::int64_t>(page->size()) < kSyncPageSize) break;
          }
          ok = true;
        },
        boost::asio::detached);
    io.run();
    if (!ok) state.SkipWithError("pull failed");
  }
  state.counters["vault_json_bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstSyncFloor10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PassPushes1000(benchmark::State& state) {
  Rig rig;
  std::uint64_t bytes = 0;
  int run = 0;
  for (auto _ : state) {
    // Setup runs with the clock stopped: a fresh device folder holding 1,000 local rows.
    state.PauseTiming();
    const fs::path device = rig.folder / ("device-" + std::to_string(run++));
    fs::create_directories(device);
    {
      // The inner scope releases the lock and this handle before rig.sync loads the same folder
      // afresh.
      auto file = VaultFile::load(device).value();
      auto lock = file->lock();
      Data data = lock.data();
      std::vector<std::uint8_t> blob(300, 7);
      // std::nullopt stands where BM_FirstSyncFloor10000 puts the server's seq, leaving these rows
      // pending for the pass to push.
      for (int i = 0; i < 1000; ++i) data.events.push_back(Row{new_uuid_v7(), new_uuid_v4(), blob, std::nullopt, i + 1});
      if (!lock.commit(std::move(data))) state.SkipWithError("cannot prepare the vault");
    }
    state.ResumeTiming();
    auto [result, written] = rig.sync(device);
    if (!result) state.SkipWithError("sync failed");
    bytes = written;
  }
  state.counters["vault_json_bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PassPushes1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vestrel
