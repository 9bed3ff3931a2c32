// The real worker thread against the stand-in backend on 127.0.0.1, each test in its own data
// folder. The test thread plays the window: it sends commands without waiting, reads the shared
// state under its mutex and waits on the repaint callable, which fails the test when it is called
// with the shared state's mutex held (the writer's rule).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/command_channel.hpp"
#include "app/realtime_task.hpp"
#include "app/shared_ui_state.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"
#include "app/loop/worker_thread.hpp"
#include "core/store/session_file.hpp"
#include "net/supabase/backend_config.hpp"
#include "devbackend/dev_backend.hpp"
#include "support/eventually.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using devbackend::DevBackend;

// Routes are counted in requests() as method plus path, and the same strings name the gates that
// faults() can close.
constexpr const char* kPullRoute = "POST /rest/v1/rpc/pull_events";
constexpr const char* kPushRoute = "POST /rest/v1/rpc/push_events";
constexpr const char* kEmail = "ana@example.com";

using test_support::eventually;

// The timer runs on the coroutine's own executor, so the wait suspends the coroutine without
// blocking the thread that runs it.
asio::awaitable<void> sleep_on_runtime(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// The pass as the backend client runs it, except that a pull throws while `throwing` is set.
class ThrowingSyncBackend final : public SyncBackend {
 public:
  // The flag belongs to the fixture. The fixture outlives the worker thread, which TearDown joins.
  ThrowingSyncBackend(std::shared_ptr<SyncBackend> inner, std::atomic<bool>* throwing)
      : inner_(std::move(inner)), throwing_(throwing) {}
  asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) override {
    // The throw happens inside the coroutine, so it surfaces at the caller's co_await, just as a
    // failing pull would.
    if (throwing_->load()) throw std::runtime_error("pull exploded");
    co_return co_await inner_->pull_events(after_seq);
  }
  asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t expected_head,
                                                                  std::vector<PushRow> rows) override {
    co_return co_await inner_->push_events(expected_head, std::move(rows));
  }

 private:
  std::shared_ptr<SyncBackend> inner_;
  std::atomic<bool>* throwing_;
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables must be set before the backend and the worker start, because both read them.
    // The trailing slash below is added to the backend's base URL.
    env.set("VESTREL_DATA_DIR", data_dir().string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    std::filesystem::create_directories(data_dir());
    devbackend::DevBackendOptions backend_options;
    // The sign-in codes are read from the backend's mailbox instead of being printed.
    backend_options.print_emails = false;
    auto started = DevBackend::start(std::move(backend_options));
    ASSERT_TRUE(started.has_value()) << started.error();
    backend = std::move(*started);
    env.set("VESTREL_SUPABASE_URL", backend->base_url() + "/");
    env.set("VESTREL_SUPABASE_ANON_KEY", backend->anon_key());

    // Every byte is set to the same value, so store_pending_account and open_unlocked_vault always
    // use the same key.
    for (auto& byte : vault_key.span()) byte = 0x5A;
    shared = std::make_shared<SharedUi>();
    // Fails the test whenever the window is woken by a thread that still holds the shared lock.
    // Every wake-up is counted for send_and_wait.
    repaint = RepaintNotifier([this] {
      if (shared->held_by_this_thread()) ADD_FAILURE() << "the window was woken with the shared state held";
      repaints.fetch_add(1);
    });
    // One-hour periods keep the periodic sync and update ticks quiet unless a test shortens them.
    // The short realtime timings let restarts happen within the 400 ms sleeps used below.
    options.timings.sync_period = 1h;
    options.timings.update_period = 1h;
    options.timings.sync_soon_delay = 40ms;
    options.timings.realtime = RealtimeTimings{.heartbeat_interval = 200ms, .connect_deadline = 3s,
                                               .pause_between_runs = 150ms};
    // The flows are replaced by recorders. Each one writes under seen_mutex, because it runs on
    // the worker thread while the test thread reads.
    options.flows.open_vault_after_sign_in = [this](Worker&, std::string email, Uuid user) -> asio::awaitable<void> {
      std::lock_guard hold(seen_mutex);
      opened_for.emplace_back(std::move(email), user);
      co_return;
    };
    options.flows.send_sign_in_code = [this](Worker&, std::string email) -> asio::awaitable<void> {
      std::lock_guard hold(seen_mutex);
      codes_sent_to.push_back(email);
      // The address is recorded before the throw, so the test can see the flow was entered.
      if (email == "throw@example.com") throw std::runtime_error("flow exploded");
      co_return;
    };
    // The unlock method and secret are ignored; the vault opens with the fixture's fixed key.
    options.flows.unlock_vault = [this](Worker& worker, UnlockMethod, SecretText) -> asio::awaitable<void> {
      open_unlocked_vault(worker);
      co_return;
    };
    // Stops the realtime task first, then waits for the sync lock so no pass is midway when the
    // vault is dropped. The shared state is cleared and set to SignIn only while the lock is held.
    options.flows.sign_out = [](Worker& worker) -> asio::awaitable<void> {
      abort_realtime_task(worker);
      AsyncMutexGuard waiting_for_sync = co_await worker.sync_lock->lock();
      auto hold = worker.shared->lock();
      hold->lock_vault();
      hold->vault.reset();
      hold->vault_file.reset();
      hold->phase = Phase::SignIn{};
    };
    // A manual check stays in progress, polling every 2 ms, until hold_manual_check is cleared.
    // Automatic checks only record when they ran.
    options.flows.check_for_update = [this](Worker&, bool manual) -> asio::awaitable<void> {
      if (manual) {
        manual_check_running = true;
        while (hold_manual_check.load()) co_await sleep_on_runtime(2ms);
        manual_check_running = false;
        co_return;
      }
      std::lock_guard hold(seen_mutex);
      automatic_checks.push_back(std::chrono::steady_clock::now());
    };
    options.stop = stop;
  }

  // Faults are cleared first, so gated exchanges are released before the stop. The join happens
  // only if a worker was started.
  void TearDown() override {
    if (backend) backend->faults().clear_all();
    if (worker_thread.joinable()) {
      stop->request();
      worker_thread.join();
    }
  }

  std::filesystem::path data_dir() const { return dir / "data"; }

  // Signs in through a client of the test's own and stores the session as the program does.
  void store_signed_in_session() {
    // Uses its own io_context and pool, separate from the worker. io.run() returns once the
    // sign-in coroutine finishes.
    asio::io_context io;
    asio::thread_pool pool(1);
    auto http = HttpClient::create(backend_http_client_config(backend->base_url()), pool).value();
    auto client = std::make_shared<SupabaseClient>(backend->base_url(), backend->anon_key(), http,
                                                   [](const Session*) {}, std::nullopt);
    auto sign_in = [](std::shared_ptr<SupabaseClient> c, DevBackend* b) -> asio::awaitable<void> {
      const std::string email = kEmail;
      const auto sent = co_await c->send_email_code(email);
      EXPECT_TRUE(sent.has_value());
      // The code is read from the backend's mailbox. If there is no mail, an empty code is sent
      // and the verify EXPECT fails.
      const auto mail = b->mailbox().last_to(email);
      const std::string code = mail ? mail->code : std::string();
      const auto verified = co_await c->verify_email_code(email, code);
      EXPECT_TRUE(verified.has_value());
    };
    asio::co_spawn(io, sign_in(client, backend.get()), asio::detached);
    io.run();
    const auto session = client->current_session();
    ASSERT_TRUE(session.has_value());
    // The user id is kept so that vault rows are written and read for the same user.
    user_id = session->user_id;
    const SessionRecord record = to_session_record(*session);
    save_session(&record);
  }

  // One account stored as a pending row in "vault.json", under the test's vault key.
  void store_pending_account() {
    // The account is written to disk before the worker starts, so the first sync after unlocking
    // has a pending row to push.
    auto file = VaultFile::load(data_dir()).value();
    OpenVault vault(file, user_id, vault_key);
    AccountDraft draft;
    draft.issuer = "Example";
    draft.label = "ana";
    draft.secret = SecretBytes(20, 0x42);
    ASSERT_TRUE(vault.add_account(draft).has_value());
  }

  // What the unlock flow will do on success: the vault opens, the realtime task restarts and a
  // sync starts. The realtime channel asks for syncs of its own, so only the test about it has it.
  void open_unlocked_vault(Worker& worker) {
    // The vault is loaded from disk each time, so rows stored by an earlier step are rebuilt into
    // the model. The shared lock is released before the realtime and sync tasks start, so they
    // never start with it held on this thread.
    auto file = VaultFile::load(data_dir()).value();
    OpenVault vault(file, user_id, vault_key);
    vault.rebuild_from_rows();
    {
      auto hold = worker.shared->lock();
      hold->vault.emplace(std::move(vault));
      hold->vault_file = file;
      hold->user_id = user_id;
      hold->phase = Phase::Unlocked{};
    }
    if (with_realtime) restart_realtime_task(worker, user_id);
    // A zero delay starts the sync pass at once.
    spawn_sync_task(worker, std::chrono::nanoseconds(0));
  }

  // The options are moved into the thread, so tests must finish changing them before calling this.
  // The original sender is moved in too, with a copy kept for send().
  void start_worker() {
    auto channel = make_command_channel();
    sender.emplace(channel.first);
    worker_thread = std::thread(
        [this](CommandSender own, CommandReceiver receiver) {
          worker_thread_main(shared, std::move(own), repaint, std::move(receiver), std::move(options));
        },
        std::move(channel.first), std::move(channel.second));
  }

  void send(WorkerCommand command) { sender->send(std::move(command)); }

  // Sends the command and waits for the next wake-up: the loop's after the command, when the
  // command's flow wakes nobody itself.
  void send_and_wait(WorkerCommand command) {
    // The count is read before sending, so a wake-up caused by the command cannot be missed.
    const auto before = repaints.load();
    send(std::move(command));
    ASSERT_TRUE(eventually([&] { return repaints.load() > before; }));
  }

  // Takes the shared lock on each poll and releases it between polls, so the worker can make
  // progress.
  bool state_becomes(const std::function<bool(const SharedUiState&)>& condition) {
    return eventually([&] {
      auto hold = shared->lock();
      return condition(*hold);
    });
  }

  // Copies a value out while holding the shared lock.
  template <class T>
  T read_state(const std::function<T(const SharedUiState&)>& read) {
    auto hold = shared->lock();
    return read(*hold);
  }

  // Returns only after the phase is Unlocked, at least one pull has reached the backend, and the
  // status has left Syncing.
  void unlock_and_wait_for_first_sync() {
    send(WorkerCommand::UnlockWithPassword{SecretText("irrelevant here")});
    ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.phase.is<Phase::Unlocked>(); }));
    ASSERT_TRUE(eventually([&] { return backend->requests().count(kPullRoute) >= 1; }));
    ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.sync_status != SyncStatus::Syncing; }));
  }

  // The pull count once no pass has pulled for half a second and none is running.
  std::size_t settled_pull_count() {
    // Polls every 100 ms. It returns after five polls in a row, half a second, with no new pull
    // and no pass running, or after 200 polls (about 20 s) in any case.
    std::size_t count = backend->requests().count(kPullRoute);
    for (int quiet = 0, tries = 0; quiet < 5 && tries < 200; ++tries) {
      std::this_thread::sleep_for(100ms);
      const std::size_t now = backend->requests().count(kPullRoute);
      const bool syncing = shared->lock()->sync_status == SyncStatus::Syncing;
      // Any new pull or running pass resets the quiet count.
      quiet = (now == count && !syncing) ? quiet + 1 : 0;
      count = now;
    }
    return count;
  }

  // dir is declared first, so it is destroyed last, after every member that uses the data folder.
  // worker_thread has already been joined in TearDown, since destroying a joinable std::thread
  // ends the program.
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  std::unique_ptr<DevBackend> backend;
  Key32 vault_key;
  Uuid user_id;
  SharedUiHandle shared;
  RepaintNotifier repaint;
  std::atomic<int> repaints{0};
  WorkerOptions options;
  // Created with the fixture, so SetUp can hand it to the options and TearDown can still request
  // the stop.
  std::shared_ptr<WorkerStop> stop = std::make_shared<WorkerStop>();
  std::optional<CommandSender> sender;
  std::thread worker_thread;

  // Read by open_unlocked_vault on the worker thread, so it must be set before start_worker.
  bool with_realtime = false;
  // Guards the three vectors below, which the worker thread writes and the test thread reads.
  std::mutex seen_mutex;
  std::vector<std::pair<std::string, Uuid>> opened_for;
  std::vector<std::string> codes_sent_to;
  std::vector<std::chrono::steady_clock::time_point> automatic_checks;
  // These flags cross between the test thread and the worker thread, so they are atomics.
  std::atomic<bool> hold_manual_check{false};
  std::atomic<bool> manual_check_running{false};
  std::atomic<bool> throwing{false};
  std::atomic<bool> busy_inside{false};
  std::atomic<bool> flow_ran{false};
};

TEST_F(WorkerTest, WithoutASessionResumeShowsSignInAndOnlyThenTheUpdateCheckRuns) {
  {
    auto hold = shared->lock();
    // The notice and busy flag are set before the worker starts. Resuming without a session must
    // leave both as they are.
    hold->set_notice("kept", false);
    hold->busy = true;
  }
  start_worker();
  // With no command sent yet, no automatic check may run.
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard hold(seen_mutex);
    EXPECT_TRUE(automatic_checks.empty()) << "the update check ran before the start-up command";
  }
  send(WorkerCommand::ResumeSession{});
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.phase.is<Phase::SignIn>(); }));
  EXPECT_EQ(read_state<std::optional<std::string>>([](const SharedUiState& s) { return s.notice; }), "kept");
  EXPECT_TRUE(read_state<bool>([](const SharedUiState& s) { return s.busy; }));
  // Exactly one automatic check follows the resume, because the one-hour period allows no second
  // tick.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard hold(seen_mutex);
    return automatic_checks.size() == 1;
  }));
  // Without a stored session, resuming writes no session file.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "session.bin"));
}

TEST_F(WorkerTest, WithAStoredSessionResumeOpensTheVaultForThatSessionsUser) {
  // The stored session lets resume call the open-vault flow once, for the e-mail and user id that
  // signed in.
  store_signed_in_session();
  start_worker();
  send_and_wait(WorkerCommand::ResumeSession{});
  std::lock_guard hold(seen_mutex);
  ASSERT_EQ(opened_for.size(), 1u);
  EXPECT_EQ(opened_for[0].first, kEmail);
  EXPECT_EQ(opened_for[0].second, user_id);
}

TEST_F(WorkerTest, SignInScreenCommands) {
  start_worker();
  send_and_wait(WorkerCommand::ResumeSession{});

  // A repaint may still be on its way from the resume, so each step waits for the code it asks
  // for; commands are handled in order, so a later code shows the earlier command was handled.
  const auto codes_asked = [&](std::size_t count) {
    return eventually([&] {
      std::lock_guard hold(seen_mutex);
      return codes_sent_to.size() >= count;
    });
  };
  // No e-mail known: nothing changes, not even the resent mark.
  send(WorkerCommand::ResendEmailCode{});
  // Commands are handled in order, so this code arriving proves the earlier resend was handled and
  // changed nothing.
  send(WorkerCommand::SendEmailCode{"marker@example.com"});
  ASSERT_TRUE(codes_asked(1));
  EXPECT_FALSE(read_state<bool>([](const SharedUiState& s) { return s.code_resent; }));

  {
    auto hold = shared->lock();
    hold->email = "ana@example.com";
  }
  send(WorkerCommand::ResendEmailCode{});
  ASSERT_TRUE(codes_asked(2));
  EXPECT_TRUE(read_state<bool>([](const SharedUiState& s) { return s.code_resent; }));
  // The address reaches the flow exactly as typed, spaces and capitals included.
  send(WorkerCommand::SendEmailCode{"  Typed@Example.com "});
  ASSERT_TRUE(codes_asked(3));
  {
    std::lock_guard hold(seen_mutex);
    EXPECT_EQ(codes_sent_to,
              (std::vector<std::string>{"marker@example.com", "ana@example.com", "  Typed@Example.com "}));
  }

  {
    auto hold = shared->lock();
    // Starts from AwaitingCode with an offline notice. UseOtherEmail must return to SignIn with
    // the notice, the offline flag and the resent mark all cleared.
    hold->phase = Phase::AwaitingCode{"ana@example.com"};
    hold->set_notice("Sem conexão. Tente de novo.", true);
  }
  send(WorkerCommand::UseOtherEmail{});
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.phase.is<Phase::SignIn>(); }));
  auto hold = shared->lock();
  EXPECT_FALSE(hold->notice);
  EXPECT_FALSE(hold->notice_offline);
  EXPECT_FALSE(hold->code_resent);
}

TEST_F(WorkerTest, CommandsOfFlowsNotBuiltYetLeaveTheStateAlone) {
  // The update check is built; the stand-in keeps it off the network (its own tests serve it).
  auto update_check = options.flows.check_for_update;
  // Every flow except the update check goes back to the program's defaults.
  options.flows = default_worker_flows();
  options.flows.check_for_update = update_check;
  start_worker();
  send_and_wait(WorkerCommand::ResumeSession{});
  // Each command waits for its own wake-up. Afterwards the phase, notice, busy flag and update
  // status must be as the resume left them.
  const WorkerCommand routed[] = {WorkerCommand::CheckForUpdates{true}, WorkerCommand::InstallUpdate{}};
  for (const auto& command : routed) send_and_wait(command);
  auto hold = shared->lock();
  EXPECT_TRUE(hold->phase.is<Phase::SignIn>());
  EXPECT_FALSE(hold->notice || hold->busy);
  EXPECT_TRUE(hold->update.is<UpdateStatus::Idle>());
}

// A stop while a command's flow holds the sync lock and waits on the stand-in, with more exchanges
// in flight and queued than the HTTP pool has threads and a sync task queued behind the lock: the
// worker ends without waiting for the held replies, every suspended task is torn down without
// touching what went before it (the sanitizer builds see that), and the lock ends free.
TEST_F(WorkerTest, StopWithExchangesInFlightAndQueuedAndTheSyncLockHeld) {
  // Exchanges on this route wait at the closed gate until it is reopened.
  constexpr const char* kGated = "GET /rest/v1/vault_keys";
  backend->faults().close_gate(kGated);
  const std::string url = backend->base_url() + "/rest/v1/vault_keys";
  std::shared_ptr<AsyncMutex> sync_lock;
  std::atomic<bool> lock_held{false};
  // The flow captures locals by reference. That is only valid because the worker thread is joined
  // before the test body returns.
  options.flows.send_sign_in_code = [&](Worker& worker, std::string) -> asio::awaitable<void> {
    sync_lock = worker.sync_lock;
    AsyncMutexGuard held = co_await worker.sync_lock->lock();
    lock_held = true;
    spawn_sync_task(worker, std::chrono::nanoseconds(0));  // queued behind the flow
    auto fetch = [](std::shared_ptr<HttpClient> http, std::string address) -> asio::awaitable<void> {
      (void)co_await http->send(HttpRequest(HttpMethod::Get, std::move(address)));
    };
    // Starts kHttpPoolThreads + 2 detached fetches plus the one awaited below: three more
    // exchanges than the pool has threads, so some stay queued.
    for (std::size_t i = 0; i < kHttpPoolThreads + 2; ++i) {
      (void)spawn_task(worker.executor, fetch(worker.download_http, url));
    }
    co_await fetch(worker.download_http, url);
  };
  start_worker();
  send(WorkerCommand::SendEmailCode{kEmail});
  // Enough exchanges are held at the gate to occupy every pool thread.
  ASSERT_TRUE(backend->faults().wait_until_held(kGated, static_cast<int>(kHttpPoolThreads), 15s));
  // The flow holds the sync lock, and the sync task spawned above is its only waiter.
  ASSERT_TRUE(eventually([&] { return lock_held.load() && sync_lock->waiting() == 1; }));

  stop->request();
  worker_thread.join();  // the held exchanges are stopped, not waited for
  // Destroying the suspended tasks released the guard and removed the waiter, leaving the lock
  // free.
  EXPECT_FALSE(sync_lock->is_locked());
  EXPECT_EQ(sync_lock->waiting(), 0u);
  // The gate is reopened so the backend's held requests can end before TearDown.
  backend->faults().open_gate(kGated);
}

TEST_F(WorkerTest, SignOutEndsWithBusyOffEvenWhenItsFlowThrows) {
  // Records whether busy was already set and the notice already cleared when the flow started,
  // then throws.
  options.flows.sign_out = [this](Worker& worker) -> asio::awaitable<void> {
    {
      auto hold = worker.shared->lock();
      busy_inside = hold->busy && !hold->notice;
    }
    flow_ran = true;
    throw std::runtime_error("sign-out exploded");
    co_return;
  };
  start_worker();
  {
    auto hold = shared->lock();
    hold->set_notice("old", false);
  }
  send(WorkerCommand::SignOut{});
  ASSERT_TRUE(eventually([&] { return flow_ran.load(); }));
  // The busy flag is cleared even though the flow threw, and the old notice stays cleared.
  EXPECT_TRUE(state_becomes([](const SharedUiState& s) { return !s.busy; }));
  EXPECT_TRUE(busy_inside);
  EXPECT_FALSE(read_state<bool>([](const SharedUiState& s) { return s.notice.has_value(); }));
}

TEST_F(WorkerTest, AThrowingHandlerAndAThrowingSyncTaskKeepTheLoopRunning) {
  // Every sync pass goes through the throwing wrapper, which throws only while the flag is set.
  options.wrap_sync_backend = [this](std::shared_ptr<SyncBackend> inner) -> std::shared_ptr<SyncBackend> {
    return std::make_shared<ThrowingSyncBackend>(std::move(inner), &throwing);
  };
  store_signed_in_session();
  start_worker();
  // The flow throws for this address. The wake-up afterwards shows the loop went on.
  send_and_wait(WorkerCommand::SendEmailCode{"throw@example.com"});
  unlock_and_wait_for_first_sync();
  EXPECT_EQ(read_state<SyncStatus>([](const SharedUiState& s) { return s.sync_status; }), SyncStatus::Synced);

  // A pull that throws ends the pass as Failed. With the flag cleared, the next pass succeeds, and
  // commands are still handled afterwards.
  throwing = true;
  send(WorkerCommand::SyncNow{});
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.sync_status == SyncStatus::Failed; }));
  throwing = false;
  send(WorkerCommand::SyncNow{});
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.sync_status == SyncStatus::Synced; }));
  send_and_wait(WorkerCommand::UseOtherEmail{});
  EXPECT_TRUE(read_state<bool>([](const SharedUiState& s) { return s.phase.is<Phase::SignIn>(); }));
}

TEST_F(WorkerTest, LockingDuringASyncLeavesTheVaultLockedAndLaterSyncsSendNothing) {
  store_signed_in_session();
  store_pending_account();
  // The unlock's first pass pushes the pending row and then stops at this gate, with the status
  // still Syncing.
  backend->faults().close_gate(kPushRoute);
  start_worker();
  send(WorkerCommand::UnlockWithPassword{SecretText("irrelevant here")});
  ASSERT_TRUE(backend->faults().wait_until_held(kPushRoute, 1, 15s));
  EXPECT_EQ(read_state<SyncStatus>([](const SharedUiState& s) { return s.sync_status; }), SyncStatus::Syncing);
  {
    auto hold = shared->lock();
    // The vault is locked while the push is held. The finished pass must not reopen it or restore
    // its accounts.
    hold->lock_vault();
  }
  backend->faults().open_gate(kPushRoute);
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.sync_status != SyncStatus::Syncing; }));
  {
    auto hold = shared->lock();
    EXPECT_EQ(hold->sync_status, SyncStatus::Synced);
    EXPECT_EQ(hold->pending_changes, 0u);
    EXPECT_TRUE(hold->phase.is<Phase::Locked>());
    ASSERT_TRUE(hold->vault);
    EXPECT_FALSE(hold->vault->vault_key);
    EXPECT_TRUE(hold->vault->model.accounts.empty());
  }

  // Pulls plus pushes. A later SyncNow on a locked vault must add to neither.
  const auto sync_requests = [&] { return backend->requests().count(kPullRoute) + backend->requests().count(kPushRoute); };
  const auto before = sync_requests();
  send_and_wait(WorkerCommand::SyncNow{});
  std::this_thread::sleep_for(150ms);  // room for the sync task, which must find the vault locked
  EXPECT_EQ(sync_requests(), before);
}

TEST_F(WorkerTest, ThreeSyncSoonGiveThreePassesOneAfterAnother) {
  store_signed_in_session();
  start_worker();
  unlock_and_wait_for_first_sync();
  // A pass still on its way from the unlock would be counted as one of the three.
  const auto pulls_before = settled_pull_count();

  backend->faults().close_gate(kPullRoute);
  // Each SyncSoon starts a pass after the 40 ms delay. Passes take the sync lock one at a time.
  for (int i = 0; i < 3; ++i) send(WorkerCommand::SyncSoon{});
  ASSERT_TRUE(backend->faults().wait_until_held(kPullRoute, 1, 15s));
  // The other two wait for the sync lock, not at the backend.
  EXPECT_FALSE(backend->faults().wait_until_held(kPullRoute, 2, 300ms));
  backend->faults().open_gate(kPullRoute);
  // After the gate opens, exactly three more pulls arrive, and no fourth one follows within 100
  // ms.
  ASSERT_TRUE(eventually([&] { return backend->requests().count(kPullRoute) == pulls_before + 3; }));
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.sync_status == SyncStatus::Synced; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(backend->requests().count(kPullRoute), pulls_before + 3);
}

TEST_F(WorkerTest, RealtimeRestartKeepsOneSocketAndSignOutLeavesNone) {
  with_realtime = true;
  store_signed_in_session();
  start_worker();
  unlock_and_wait_for_first_sync();
  ASSERT_TRUE(eventually([&] { return backend->realtime().open_connections() == 1; }));
  // Each lock-and-unlock cycle restarts the realtime task. A new upgrade request must replace the
  // old socket, leaving exactly one connection open.
  for (int cycle = 0; cycle < 3; ++cycle) {
    {
      auto hold = shared->lock();
      hold->lock_vault();
    }
    const auto upgrades = backend->realtime().upgrade_requests();
    send(WorkerCommand::UnlockWithPassword{SecretText("irrelevant here")});
    ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.phase.is<Phase::Unlocked>(); }));
    ASSERT_TRUE(eventually([&] { return backend->realtime().upgrade_requests() > upgrades; }));
    ASSERT_TRUE(eventually([&] { return backend->realtime().open_connections() == 1; }));
  }
  std::this_thread::sleep_for(400ms);  // longer than the pause between runs
  EXPECT_EQ(backend->realtime().open_connections(), 1u);

  send(WorkerCommand::SignOut{});
  ASSERT_TRUE(state_becomes([](const SharedUiState& s) { return s.phase.is<Phase::SignIn>() && !s.busy; }));
  // After sign-out no socket stays open, and no reconnect is attempted within a pause longer than
  // the one between runs.
  ASSERT_TRUE(eventually([&] { return backend->realtime().open_connections() == 0; }));
  const auto upgrades = backend->realtime().upgrade_requests();
  std::this_thread::sleep_for(400ms);  // longer than the pause between runs
  EXPECT_EQ(backend->realtime().open_connections(), 0u);
  EXPECT_EQ(backend->realtime().upgrade_requests(), upgrades);
}

TEST_F(WorkerTest, TicksMissedBehindALongCommandFireBackToBack) {
  // 150 ms period: ten periods of held command are 1.5 s of missed ticks.
  constexpr auto kPeriod = 150ms;
  options.timings.update_period = kPeriod;
  start_worker();
  send_and_wait(WorkerCommand::ResumeSession{});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard hold(seen_mutex);
    return automatic_checks.size() >= 2;
  }));

  hold_manual_check = true;
  send(WorkerCommand::CheckForUpdates{true});
  ASSERT_TRUE(eventually([&] { return manual_check_running.load(); }));
  std::size_t before = 0;
  {
    std::lock_guard hold(seen_mutex);
    before = automatic_checks.size();
  }
  // While the manual check holds the loop, automatic ticks come due without running.
  std::this_thread::sleep_for(10 * kPeriod);
  hold_manual_check = false;
  ASSERT_TRUE(eventually([&] {
    std::lock_guard hold(seen_mutex);
    // At least 8 checks follow the release, the overdue ones among them.
    return automatic_checks.size() >= before + 8;
  }));
  // Ticks on a fixed grid: some overdue ones came closer together than one period, which a
  // ticker that restarts its period after each tick never does.
  std::lock_guard hold(seen_mutex);
  bool back_to_back = false;
  for (std::size_t i = before + 1; i < automatic_checks.size(); ++i) {
    // A gap below half a period, 75 ms here, marks an overdue tick fired straight after another.
    back_to_back = back_to_back || automatic_checks[i] - automatic_checks[i - 1] < kPeriod / 2;
  }
  EXPECT_TRUE(back_to_back);
}

}  // namespace
}  // namespace vestrel
