// The account flows on the real worker thread against the stand-in backend on 127.0.0.1: each test
// in its own data folders, driving the worker through its command channel and asserting on the
// shared state, the files and the stand-in's request log. A "device" is one worker with its own
// shared state and data folder; devices of one test run one after another (the data folder is
// named by the environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/command_channel.hpp"
#include "app/flows/account_flows.hpp"
#include "app/shared_ui_state.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"
#include "app/loop/worker_thread.hpp"
#include "devbackend/dev_backend.hpp"
#include "support/eventually.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using devbackend::DevBackend;
using devbackend::Fault;

constexpr const char* kEmail = "ana@example.com";
constexpr const char* kOtherEmail = "bia@example.com";
constexpr const char* kPassword = "cavalo correto bateria";
// Routes are written as method plus path, the form in which the backend's request log and fault
// table are queried.
constexpr const char* kOtpRoute = "POST /auth/v1/otp";
constexpr const char* kVerifyRoute = "POST /auth/v1/verify";
constexpr const char* kTokenRoute = "POST /auth/v1/token";
constexpr const char* kLogoutRoute = "POST /auth/v1/logout";
constexpr const char* kKeysGet = "GET /rest/v1/vault_keys";
constexpr const char* kKeysPost = "POST /rest/v1/vault_keys";
constexpr const char* kKeysPatch = "PATCH /rest/v1/vault_keys";
constexpr const char* kDeleteRoute = "POST /functions/v1/delete-account";
constexpr const char* kPullRoute = "POST /rest/v1/rpc/pull_events";
constexpr const char* kPushRoute = "POST /rest/v1/rpc/push_events";
constexpr const char* kRealtimeRoute = "GET /realtime/v1/websocket";

using test_support::eventually;

// Which flow a command ends in; each counts its completions.
enum Flow { kOpen, kSend, kVerify, kLink, kUnlock, kCreate, kKit, kSignOut, kDelete, kFlowCount };

// The Count guard lives in the coroutine frame, so its destructor adds one to `done` however the
// frame ends: after the inner flow returns, after it throws, or when the frame is destroyed before
// finishing.
template <class... A>
asio::awaitable<void> counted(std::function<asio::awaitable<void>(Worker&, A...)> inner, std::atomic<int>* done,
                              Worker& worker, A... args) {
  struct Count {
    std::atomic<int>* done;
    ~Count() { done->fetch_add(1); }
  } count{done};
  co_await inner(worker, std::move(args)...);
}

// Replaces `entry` in place with a wrapper around a copy of the old function. Calling it twice on
// one entry would count each completion twice.
template <class... A>
void count_completions(std::function<asio::awaitable<void>(Worker&, A...)>& entry, std::atomic<int>* done) {
  entry = [inner = entry, done](Worker& worker, A... args) {
    return counted<A...>(inner, done, worker, std::move(args)...);
  };
}

// One worker thread with its own shared state. `done` holds one completion counter per Flow value,
// and `start` is meant to run once per Device.
struct Device {
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::atomic<int> repaints{0};
  std::array<std::atomic<int>, kFlowCount> done{};
  std::shared_ptr<WorkerStop> stop = std::make_shared<WorkerStop>();
  std::optional<CommandSender> sender;
  std::thread thread;

  void start() {
    WorkerOptions options;
    // Hour-long periods keep timed sync and update passes out of a test run. The 40 ms delay makes
    // a pass triggered by a change start quickly, and the short realtime timings make joins and
    // reconnects fast.
    options.timings.sync_period = 1h;
    options.timings.update_period = 1h;
    options.timings.sync_soon_delay = 40ms;
    options.timings.realtime = RealtimeTimings{.heartbeat_interval = 200ms, .connect_deadline = 3s,
                                               .pause_between_runs = 150ms};
    count_completions(options.flows.open_vault_after_sign_in, &done[kOpen]);
    count_completions(options.flows.send_sign_in_code, &done[kSend]);
    count_completions(options.flows.verify_email_code, &done[kVerify]);
    count_completions(options.flows.handle_auth_callback, &done[kLink]);
    count_completions(options.flows.unlock_vault, &done[kUnlock]);
    count_completions(options.flows.create_vault, &done[kCreate]);
    count_completions(options.flows.new_recovery_kit, &done[kKit]);
    count_completions(options.flows.sign_out, &done[kSignOut]);
    count_completions(options.flows.delete_account, &done[kDelete]);
    // The worker and this Device share the stop object, which lets `end` ask the worker to stop
    // from the test thread.
    options.stop = stop;
    auto channel = make_command_channel();
    // The test keeps a copy of the sender. The original is moved into the thread and becomes the
    // worker's own sender.
    sender.emplace(channel.first);
    // Fails the test if the worker wakes the window while this same thread holds the shared state,
    // and counts every wake.
    RepaintNotifier repaint([this] {
      if (shared->held_by_this_thread()) ADD_FAILURE() << "the window was woken with the shared state held";
      repaints.fetch_add(1);
    });
    // The lambda is mutable so that `options` can be moved into worker_thread_main. The channel
    // ends and the notifier are moved into the thread as its arguments.
    thread = std::thread(
        [this, options = std::move(options)](CommandSender own, CommandReceiver receiver, RepaintNotifier wake) mutable {
          worker_thread_main(shared, std::move(own), std::move(wake), std::move(receiver), std::move(options));
        },
        std::move(channel.first), std::move(channel.second), std::move(repaint));
  }

  // Stops the worker once no sync has run for a while: the worker is never stopped in the
  // program, and stopping it with a request in flight is not what these tests are about.
  void end() {
    // The `joinable` check makes a second call a no-op, for example the destructor running after
    // an explicit `end`. The loop polls every 5 ms until 500 ms have passed with no sync running
    // and `busy` unset, and it gives up after 15 s. For example, if the worker is busy from 0 to
    // 200 ms, `quiet_since` keeps moving to about 200 ms and the loop exits at about 700 ms.
    if (thread.joinable()) {
      const auto deadline = std::chrono::steady_clock::now() + 15s;
      auto quiet_since = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() < deadline &&
             std::chrono::steady_clock::now() - quiet_since < 500ms) {
        if (read<bool>([](const SharedUiState& s) { return s.sync_status == SyncStatus::Syncing || s.busy; })) {
          quiet_since = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(5ms);
      }
      stop->request();
      thread.join();
    }
  }
  // Stops the worker whenever a Device is destroyed, for example by `devices.clear()` in TearDown
  // or inside a test.
  ~Device() { end(); }

  void send(WorkerCommand command) { sender->send(std::move(command)); }
  // Sends the command and waits until `flow` has completed once more.
  void run(WorkerCommand command, Flow flow) {
    // The count is read before sending, so a completion left over from an earlier command is not
    // taken for this one.
    const int before = done[flow].load();
    send(std::move(command));
    // An ASSERT here returns only from `run`, so the test goes on after a failure here.
    ASSERT_TRUE(eventually([&] { return done[flow].load() > before; })) << "flow " << flow << " did not end";
  }
  template <class T>
  T read(const std::function<T(const SharedUiState&)>& reader) {
    // The shared state stays locked while `reader` runs, so a reader must not lock it again.
    auto hold = shared->lock();
    return reader(*hold);
  }
  bool becomes(const std::function<bool(const SharedUiState&)>& condition) {
    return eventually([&] {
      auto hold = shared->lock();
      return condition(*hold);
    });
  }
  std::optional<std::string> notice() {
    return read<std::optional<std::string>>([](const SharedUiState& s) { return s.notice; });
  }
  bool offline() { return read<bool>([](const SharedUiState& s) { return s.notice_offline; }); }
  bool busy() { return read<bool>([](const SharedUiState& s) { return s.busy; }); }
  template <class Kind>
  bool in() {
    return read<bool>([](const SharedUiState& s) { return s.phase.is<Kind>(); });
  }
  void lock_vault() {
    auto hold = shared->lock();
    hold->lock_vault();
  }
  // The recovery key as the kit shows it; the kit screen's continue then drops it.
  std::string take_recovery_key() {
    auto hold = shared->lock();
    if (!hold->new_recovery_key) return {};
    std::string text(format_recovery_key(*hold->new_recovery_key).view());
    hold->new_recovery_key->wipe();
    hold->new_recovery_key.reset();
    return text;
  }
  std::vector<std::string> account_names() {
    auto hold = shared->lock();
    std::vector<std::string> names;
    if (hold->vault) {
      // Each name is "issuer/label", and the list is sorted so comparisons do not depend on the
      // map's order.
      for (const auto& [id, account] : hold->vault->model.accounts) names.push_back(account.issuer + "/" + account.label);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Writes straight into the vault in the shared state under its lock. The vault must be open,
  // because `hold->vault` is dereferenced without a check. The 20-byte secret is the same in every
  // call.
  void add_account(const std::string& issuer) {
    auto hold = shared->lock();
    AccountDraft draft;
    draft.issuer = issuer;
    draft.label = "ana";
    draft.secret = SecretBytes(20, 0x42);
    ASSERT_TRUE(hold->vault->add_account(draft).has_value());
  }
  // Rows in the vault file still waiting to be pushed, or 0 when no vault file is open.
  std::uint64_t pending() {
    auto hold = shared->lock();
    return hold->vault_file ? count_pending_rows(*hold->vault_file) : 0;
  }
};

// Each test gets a fresh temporary folder for config and data, and its own dev backend. The
// session bus address points at a path inside that folder that nothing creates.
class AccountFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folder is set before any device starts, because a worker reads it from the
    // environment.
    use_folder("a");
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    devbackend::DevBackendOptions backend_options;
    backend_options.print_emails = false;
    auto started = DevBackend::start(std::move(backend_options));
    ASSERT_TRUE(started.has_value()) << started.error();
    backend = std::move(*started);
    // The worker reaches the backend through these variables, so every device started later talks
    // to this test's backend.
    env.set("VESTREL_SUPABASE_URL", backend->base_url() + "/");
    env.set("VESTREL_SUPABASE_ANON_KEY", backend->anon_key());
  }
  // Faults are cleared and the pull, push and key-fetch gates are opened before the devices are
  // destroyed. A worker held at a closed gate would otherwise stay Syncing or busy, and `end`
  // would wait out its full 15 s before stopping the worker.
  void TearDown() override {
    if (backend) {
      backend->faults().clear_all();
      for (const auto* route : {kPullRoute, kPushRoute, kKeysGet}) backend->faults().open_gate(route);
    }
    devices.clear();
  }

  // The data folder of the devices started from now on.
  void use_folder(const std::string& name) {
    // Only devices started after this call use the new folder. `cached_keys` and the file checks
    // in the tests read `folder` as well.
    folder = dir / name;
    std::filesystem::create_directories(folder);
    env.set("VESTREL_DATA_DIR", folder.string());
  }

  // Needs a session saved in the current folder: ResumeSession then runs the open flow, and this
  // waits for that flow's completion.
  Device& start_device() {
    devices.push_back(std::make_unique<Device>());
    devices.back()->start();
    devices.back()->run(WorkerCommand::ResumeSession{}, kOpen);
    return *devices.back();
  }
  // ResumeSession without a session ends outside the open flow: wait for the sign-in screen.
  Device& start_signed_out_device() {
    devices.push_back(std::make_unique<Device>());
    devices.back()->start();
    devices.back()->send(WorkerCommand::ResumeSession{});
    EXPECT_TRUE(devices.back()->becomes([](const SharedUiState& s) { return s.phase.is<Phase::SignIn>(); }));
    return *devices.back();
  }

  // On failure, the message shows the notice the flow left.
  void request_code(Device& device, const std::string& email) {
    device.run(WorkerCommand::SendEmailCode{email}, kSend);
    ASSERT_TRUE(device.in<Phase::AwaitingCode>()) << device.notice().value_or("");
  }
  // Returns an empty string when no mail was sent to the address.
  std::string mailed_code(const std::string& email) {
    const auto mail = backend->mailbox().last_to(email);
    return mail ? mail->code : std::string();
  }
  // Ends in whatever phase verification leads to: CreatePassword when the account has no vault
  // keys yet, Locked when the server already holds them.
  void sign_in(Device& device, const std::string& email) {
    request_code(device, email);
    device.run(WorkerCommand::VerifyEmailCode{mailed_code(email)}, kVerify);
  }
  // Requires the CreatePassword phase and leaves the device Unlocked with a new recovery key
  // waiting.
  void create_vault(Device& device, const std::string& password = kPassword) {
    ASSERT_TRUE(device.in<Phase::CreatePassword>());
    device.run(WorkerCommand::CreateVault{SecretText(password)}, kCreate);
    ASSERT_TRUE(device.in<Phase::Unlocked>()) << device.notice().value_or("");
  }
  // The status reads Synced before the first pass has begun, and joining the realtime channel
  // asks for a second pass (before or after the first): wait for both pulls, one after the join,
  // then for the end of the passes, so that no pass already under way can push a row added after.
  void wait_for_first_passes(Device& device) {
    // `find_if` gives `end()` when no join has happened, and `any_of` over that empty range is
    // false, so a pull after the join is required. For example, a log of pull, join, pull counts
    // two pulls with one after the join, and the check passes once the status leaves Syncing.
    ASSERT_TRUE(eventually([&] {
      const auto all = backend->requests().on();
      const auto is_pull = [](const auto& r) { return r.route() == kPullRoute; };
      const auto join = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.route() == kRealtimeRoute; });
      return std::count_if(all.begin(), all.end(), is_pull) >= 2 && std::any_of(join, all.end(), is_pull) &&
             device.read<SyncStatus>([](const SharedUiState& s) { return s.sync_status; }) != SyncStatus::Syncing;
    }));
  }
  Uuid user_of(const std::string& email) {
    return Uuid::parse(backend->store().user_for_email(email, false).value()).value();
  }
  // Reads the vault file in the current folder directly, not through a worker. Returns nullopt
  // when the file does not load.
  std::optional<WrappedVaultKeys> cached_keys() {
    auto file = VaultFile::load(folder);
    if (!file) return std::nullopt;
    return (*file)->load_wrapped_vault_keys();
  }

  // Members are destroyed in reverse order: the devices go first (stopping their workers), then
  // the backend, then the environment is restored, and last the folder is removed.
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  std::filesystem::path folder;
  std::unique_ptr<DevBackend> backend;
  std::vector<std::unique_ptr<Device>> devices;
};

// These are pure text checks, and no worker or backend is involved.
TEST(SignInTextsTest, EmailsCodesAndLinks) {
  struct EmailCase {
    const char* typed;
    std::optional<std::string> normalized;
  };
  // Surrounding whitespace, including non-ASCII spaces, is trimmed and case is folded, including
  // non-ASCII letters. An address needs text on both sides of "@" but no dot. Empty input and
  // whitespace-only input are refused.
  const EmailCase emails[] = {
      {"  Ana@Example.COM \t", "ana@example.com"},
      {"\u3000\u00a0ANA@EXAMPLE.COM\n", "ana@example.com"},
      {"a@b", "a@b"},
      {"a@", std::nullopt},
      {"sem-arroba-mas-bem-comprido.example.com", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"ÉLODIE@EXAMPLE.COM", "élodie@example.com"},
  };
  for (const auto& row : emails) EXPECT_EQ(normalized_sign_in_email(row.typed), row.normalized) << row.typed;

  // Only ASCII digits are kept, and the count is not checked here. "12 34 5" yields five digits,
  // and the VerifyFiveDigits row checks how that count is refused.
  EXPECT_EQ(sign_in_code_digits(" 123-456 "), "123456");
  EXPECT_EQ(sign_in_code_digits("12 34 5"), "12345");
  EXPECT_EQ(sign_in_code_digits("١٢٣123456"), "123456");  // digits of other scripts are dropped

  struct LinkCase {
    const char* link;
    bool accepted;
    std::optional<std::string> code;
  };
  // Scheme and host match without regard to case, and the code can come from the query or the
  // fragment. "+" and "%2F" are decoded, while an invalid escape stays as typed. The first of two
  // codes wins. An error parameter anywhere, or a port after the host, keeps the link accepted but
  // gives it no code. Any other host or scheme refuses the link.
  const LinkCase links[] = {
      {"vestrel://auth-callback?code=abc", true, "abc"},
      {"VESTREL://AUTH-CALLBACK?code=abc", true, "abc"},
      {"vestrel://auth-callback#code=frag", true, "frag"},
      {"vestrel://auth-callback?x=1#code=frag", true, "frag"},
      {"vestrel://auth-callback?code=a+b%2Fc%zz", true, "a b/c%zz"},
      {"vestrel://auth-callback?code=q&code=second", true, "q"},
      {"vestrel://auth-callback?code=abc#error=access_denied", true, std::nullopt},
      {"vestrel://auth-callback?error=x&code=abc", true, std::nullopt},
      {"vestrel://auth-callback?state=1", true, std::nullopt},
      {"vestrel://auth-callback:99999?code=abc", true, std::nullopt},
      {"vestrel://auth-callbac", false, std::nullopt},
      {"vestrel://other?code=abc", false, std::nullopt},
      {"https://auth-callback?code=abc", false, std::nullopt},
  };
  for (const auto& row : links) {
    const auto read = read_sign_in_link(row.link);
    // ASSERT stops at the first wrong acceptance, since comparing the code of a link that should
    // have been refused says nothing.
    ASSERT_EQ(read.has_value(), row.accepted) << row.link;
    if (read) {
      EXPECT_EQ(read->code, row.code) << row.link;
    }
  }
}

// Where a notice row starts from.
enum class Stage { SignIn, AwaitingCode, CreatePassword, Unlocked, Locked };

// A row names the phase to start from, the route to fault and count, the fault (nullopt means a
// local guard must answer without any request), the command, the flow to wait for, and the
// expected notice, offline flag and phase.
struct NoticeRow {
  const char* name;
  Stage stage;
  const char* route;
  std::optional<Fault> fault;
  // The command is built at run time from the fixture, so `good_code` can use the code mailed
  // during this row's setup.
  std::function<WorkerCommand(AccountFlowsTest&)> command;
  Flow flow;
  std::optional<std::string> notice;
  bool offline;
  std::function<bool(const SharedUiState&)> phase_check;
};

// The connection is dropped before the backend handles the request, which the flows report as
// offline.
Fault offline_fault() { return Fault::dropped(Fault::Drop::BeforeProcessing); }

bool is_sign_in(const SharedUiState& s) { return s.phase.is<Phase::SignIn>(); }
bool is_awaiting(const SharedUiState& s) { return s.phase.is<Phase::AwaitingCode>(); }
bool is_create(const SharedUiState& s) { return s.phase.is<Phase::CreatePassword>(); }
bool is_locked(const SharedUiState& s) { return s.phase.is<Phase::Locked>(); }
bool is_unlocked(const SharedUiState& s) { return s.phase.is<Phase::Unlocked>(); }

WorkerCommand send_code(AccountFlowsTest&) { return WorkerCommand::SendEmailCode{kEmail}; }
// Only declared here, because its body casts to NoticeTest, which must be a complete type first.
WorkerCommand good_code(AccountFlowsTest&);
WorkerCommand typed_code(AccountFlowsTest&) { return WorkerCommand::VerifyEmailCode{"000000"}; }
WorkerCommand a_link(AccountFlowsTest&) { return WorkerCommand::HandleAuthCallback{"vestrel://auth-callback?code=abc"}; }
WorkerCommand create(AccountFlowsTest&) { return WorkerCommand::CreateVault{SecretText(kPassword)}; }
WorkerCommand new_kit(AccountFlowsTest&) { return WorkerCommand::NewRecoveryKit{}; }
WorkerCommand delete_account(AccountFlowsTest&) { return WorkerCommand::DeleteAccount{}; }
WorkerCommand resume(AccountFlowsTest&) { return WorkerCommand::ResumeSession{}; }

class NoticeTest : public AccountFlowsTest, public ::testing::WithParamInterface<NoticeRow> {
 public:
  std::string code_for_row;
};

WorkerCommand good_code(AccountFlowsTest& test) {
  // The cast is valid because these rows only run under NoticeTest, which derives from
  // AccountFlowsTest.
  return WorkerCommand::VerifyEmailCode{static_cast<NoticeTest&>(test).code_for_row};
}

TEST_P(NoticeTest, EachOutcomeGivesItsNotice) {
  const NoticeRow& row = GetParam();
  Device* device = &start_signed_out_device();
  // Setup by stage: AwaitingCode requests a code and keeps it for `good_code`, while
  // CreatePassword, Unlocked and Locked sign in fully. Locked also creates the vault and then
  // restarts with the cached keys removed.
  if (row.stage == Stage::AwaitingCode) {
    request_code(*device, kEmail);
    code_for_row = mailed_code(kEmail);
  }
  if (row.stage == Stage::CreatePassword || row.stage == Stage::Unlocked || row.stage == Stage::Locked) {
    sign_in(*device, kEmail);
  }
  if (row.stage == Stage::Unlocked) create_vault(*device);
  if (row.stage == Stage::Locked) {
    create_vault(*device);
    // A new start without cached keys: the keys must come from the server.
    auto file = VaultFile::load(folder).value();
    {
      auto hold = file->lock();
      Data data = hold.data();
      data.meta.clear();
      ASSERT_TRUE(hold.commit(std::move(data)).has_value());
    }
    // The first worker is stopped before a second one opens the same folder. `device` is pointed
    // at the new Device because the old one has been freed.
    devices.clear();
    // The new device gets no ResumeSession here, because ResumeSession is this row's command under
    // test.
    device = devices.emplace_back(std::make_unique<Device>()).get();
    device->start();
  }
  if (row.fault) backend->faults().set(row.route, *row.fault);
  // Counted after the fault is set and before the command, so only this command's requests show in
  // the difference.
  const auto requests_before = backend->requests().count(row.route);
  device->run(row.command(*this), row.flow);
  EXPECT_EQ(device->notice(), row.notice);
  EXPECT_EQ(device->offline(), row.offline);
  EXPECT_FALSE(device->busy());
  EXPECT_TRUE(device->read<bool>(row.phase_check));
  // Without a fault, the row expects a local guard to stop the flow: the route's request count
  // must not change.
  if (!row.fault) {
    EXPECT_EQ(backend->requests().count(row.route), requests_before) << "a guard sent a request";
  }
}

// Notice texts shared by several rows.
const std::string kNoConnection = "Sem conexão. Verifique sua internet.";
const std::string kTooMany = "Muitas tentativas. Espere um minuto e tente de novo.";
const std::string kBadCode = "Código incorreto ou expirado.";
const std::string kLinkGone = "Este link expirou ou já foi usado. Digite o código do e-mail.";

// Some mappings worth knowing: a 500 on verify gives the bad-code notice, and a rate-limited link
// gives the link notice rather than the too-many notice. A key replace answered 200 with an empty
// array counts as refused. A delete reply whose "deleted" is a string does not confirm the
// deletion. A link from SignIn, with no code requested, sends no token request.
INSTANTIATE_TEST_SUITE_P(
    Flows, NoticeTest,
    ::testing::Values(
        NoticeRow{"CodeOffline", Stage::SignIn, kOtpRoute, offline_fault(), send_code, kSend, kNoConnection, true,
                  is_sign_in},
        NoticeRow{"CodeRateLimited", Stage::SignIn, kOtpRoute, Fault::reply(429, "{}"), send_code, kSend, kTooMany,
                  false, is_sign_in},
        NoticeRow{"CodeServerError", Stage::SignIn, kOtpRoute, Fault::reply(500, "{}"), send_code, kSend,
                  "Não foi possível enviar o código. Tente novamente.", false, is_sign_in},
        NoticeRow{"CodeBadAddress", Stage::SignIn, kOtpRoute, std::nullopt,
                  [](AccountFlowsTest&) { return WorkerCommand{WorkerCommand::SendEmailCode{" a@ "}}; }, kSend,
                  "Digite um e-mail válido.", false, is_sign_in},
        NoticeRow{"VerifyOffline", Stage::AwaitingCode, kVerifyRoute, offline_fault(), good_code, kVerify,
                  kNoConnection, true, is_awaiting},
        NoticeRow{"VerifyRateLimited", Stage::AwaitingCode, kVerifyRoute, Fault::reply(429, "{}"), good_code, kVerify,
                  kTooMany, false, is_awaiting},
        NoticeRow{"VerifyWrongCode", Stage::AwaitingCode, kVerifyRoute, Fault::reply(403, R"({"error_code":"otp_expired"})"),
                  typed_code, kVerify, kBadCode, false, is_awaiting},
        NoticeRow{"VerifyServerError", Stage::AwaitingCode, kVerifyRoute, Fault::reply(500, "{}"), good_code, kVerify,
                  kBadCode, false, is_awaiting},
        NoticeRow{"VerifyFiveDigits", Stage::AwaitingCode, kVerifyRoute, std::nullopt,
                  [](AccountFlowsTest&) { return WorkerCommand{WorkerCommand::VerifyEmailCode{"12 345"}}; }, kVerify,
                  "O código tem 6 dígitos.", false, is_awaiting},
        NoticeRow{"LinkWithoutVerifier", Stage::SignIn, kTokenRoute, std::nullopt, a_link, kLink, kLinkGone, false,
                  is_sign_in},
        NoticeRow{"LinkOffline", Stage::AwaitingCode, kTokenRoute, offline_fault(), a_link, kLink, kNoConnection, true,
                  is_awaiting},
        NoticeRow{"LinkRateLimited", Stage::AwaitingCode, kTokenRoute, Fault::reply(429, "{}"), a_link, kLink,
                  kLinkGone, false, is_awaiting},
        NoticeRow{"CreateOffline", Stage::CreatePassword, kKeysPost, offline_fault(), create, kCreate, kNoConnection,
                  true, is_create},
        NoticeRow{"CreateServerError", Stage::CreatePassword, kKeysPost, Fault::reply(500, "{}"), create, kCreate,
                  "Não foi possível criar o cofre. Tente novamente.", false, is_create},
        NoticeRow{"CreateShortPassword", Stage::CreatePassword, kKeysPost, std::nullopt,
                  [](AccountFlowsTest&) { return WorkerCommand{WorkerCommand::CreateVault{SecretText("ççççç1234")}}; },
                  kCreate, "A senha mestra precisa ter pelo menos 10 caracteres.", false, is_create},
        NoticeRow{"OpenOffline", Stage::Locked, kKeysGet, offline_fault(), resume, kOpen,
                  "Sem conexão. Conecte-se para baixar seu cofre.", true, is_locked},
        NoticeRow{"OpenServerError", Stage::Locked, kKeysGet, Fault::reply(500, "{}"), resume, kOpen,
                  "Não foi possível baixar seu cofre. Tente novamente.", false, is_locked},
        NoticeRow{"KitOffline", Stage::Unlocked, kKeysGet, offline_fault(), new_kit, kKit,
                  "Sem conexão. O kit não foi alterado.", true, is_unlocked},
        NoticeRow{"KitReplaceRefused", Stage::Unlocked, kKeysPatch, Fault::reply(200, "[]"), new_kit, kKit,
                  "Não foi possível gerar um novo kit agora.", false, is_unlocked},
        NoticeRow{"KitWhileSignedOut", Stage::SignIn, kKeysGet, std::nullopt, new_kit, kKit,
                  "Não foi possível gerar um novo kit agora.", false, is_sign_in},
        NoticeRow{"DeleteOffline", Stage::Unlocked, kDeleteRoute, offline_fault(), delete_account, kDelete,
                  "Sem conexão. Sua conta não foi excluída.", true, is_unlocked},
        NoticeRow{"DeleteNotConfirmed", Stage::Unlocked, kDeleteRoute, Fault::reply(200, R"({"deleted":"true"})"),
                  delete_account, kDelete, "Não foi possível excluir a conta. Tente novamente.", false, is_unlocked},
        NoticeRow{"DeleteWhileSignedOut", Stage::SignIn, kDeleteRoute, std::nullopt, delete_account, kDelete,
                  "Desbloqueie o Vestrel para excluir a conta.", false, is_sign_in}),
    [](const ::testing::TestParamInfo<NoticeRow>& info) { return std::string(info.param.name); });


// A whole account life on two devices: A creates the vault and adds accounts, B signs in with the
// same e-mail, unlocks with the password and syncs to the same model, then with A's recovery key;
// B makes a new kit, and A, whose cache still holds the old keys, unlocks with the new recovery
// key through one refetch. A signs out; B deletes the account.
TEST_F(AccountFlowsTest, TwoDevicesShareOneVault) {
  // Declared outside the first block so A's recovery key is still there for B's device.
  std::string first_recovery_key;
  {
    Device& a = start_signed_out_device();
    sign_in(a, kEmail);
    create_vault(a);
    EXPECT_FALSE(a.notice());
    // The idle lock waits while a new recovery key is held, and it runs again once the kit is
    // taken.
    EXPECT_TRUE(a.read<bool>([](const SharedUiState& s) { return s.idle_lock_waits(); }));
    first_recovery_key = a.take_recovery_key();
    EXPECT_EQ(first_recovery_key.size(), 64u);
    EXPECT_FALSE(a.read<bool>([](const SharedUiState& s) { return s.idle_lock_waits(); }));
    a.add_account("Alpha");
    a.add_account("Beta");
    a.send(WorkerCommand::SyncNow{});
    // Waiting for no pending rows first means the Synced check below follows the push of both
    // accounts.
    ASSERT_TRUE(eventually([&] { return a.pending() == 0; }));
    ASSERT_TRUE(a.becomes([](const SharedUiState& s) { return s.sync_status == SyncStatus::Synced; }));

    // Lock and unlock with the password and the cached keys: no fetch before the unlock.
    a.lock_vault();
    // Fetches are counted after the lock, so the unlock below must add none: the cached keys are
    // enough.
    const auto fetches = backend->requests().count(kKeysGet);
    a.run(WorkerCommand::UnlockWithPassword{SecretText(kPassword)}, kUnlock);
    EXPECT_TRUE(a.in<Phase::Unlocked>());
    EXPECT_EQ(backend->requests().count(kKeysGet), fetches);
    EXPECT_EQ(a.account_names(), (std::vector<std::string>{"Alpha/ana", "Beta/ana"}));

    // A wrong password against unchanged keys: one fetch, no loop, the text.
    a.lock_vault();
    // A wrong password triggers exactly one refetch, in case the keys changed on the server. With
    // unchanged keys it then stops with the wrong-password notice.
    a.run(WorkerCommand::UnlockWithPassword{SecretText("senha errada 12345")}, kUnlock);
    EXPECT_EQ(a.notice(), "Senha mestra incorreta.");
    EXPECT_TRUE(a.in<Phase::Locked>());
    EXPECT_EQ(backend->requests().count(kKeysGet), fetches + 1);
    // Ended explicitly so that A's worker stops before B's starts, since devices of one test run
    // one after another. A's Device stays in `devices`, and its destructor's `end` then does
    // nothing.
    a.end();
  }

  std::vector<WrappedVaultKeys> keys_before_kit;
  {
    use_folder("b");
    Device& b = start_signed_out_device();
    backend->clock().advance(61);  // past the stand-in's one-code-a-minute limit
    sign_in(b, kEmail);
    ASSERT_TRUE(b.in<Phase::Locked>());
    // Signing in on a new folder fetches the server's keys and caches them, so the password unlock
    // below needs no fetch of its own.
    ASSERT_TRUE(cached_keys().has_value()) << "the fetched row is cached";
    b.run(WorkerCommand::UnlockWithPassword{SecretText(kPassword)}, kUnlock);
    ASSERT_TRUE(b.in<Phase::Unlocked>()) << b.notice().value_or("");
    // B's accounts arrive by sync after the unlock, so the count is polled.
    ASSERT_TRUE(eventually([&] { return b.account_names().size() == 2; }));
    EXPECT_EQ(b.account_names(), (std::vector<std::string>{"Alpha/ana", "Beta/ana"}));

    b.lock_vault();
    b.run(WorkerCommand::UnlockWithRecoveryKey{SecretText(first_recovery_key)}, kUnlock);
    ASSERT_TRUE(b.in<Phase::Unlocked>()) << b.notice().value_or("");

    // Snapshot taken before the kit: the new kit must keep the password-wrapped keys and the KDF
    // and change only the recovery-wrapped keys.
    const WrappedVaultKeys old_keys = cached_keys().value();
    b.run(WorkerCommand::NewRecoveryKit{}, kKit);
    EXPECT_FALSE(b.notice());
    const std::string new_recovery_key = b.take_recovery_key();
    ASSERT_EQ(new_recovery_key.size(), 64u);
    EXPECT_NE(new_recovery_key, first_recovery_key);
    const WrappedVaultKeys new_keys = cached_keys().value();
    EXPECT_EQ(new_keys.wrapped_by_password, old_keys.wrapped_by_password);
    EXPECT_EQ(new_keys.password_kdf, old_keys.password_kdf);
    EXPECT_NE(new_keys.wrapped_by_recovery, old_keys.wrapped_by_recovery);
    b.end();

    // A's cache still holds the old keys: the new recovery key opens through one refetch.
    use_folder("a");
    // Folder "a" still holds A's session, so `start_device` resumes it and opens to Locked with
    // the old cached keys.
    Device& a = start_device();
    ASSERT_TRUE(a.in<Phase::Locked>());
    const auto fetches = backend->requests().count(kKeysGet);
    a.run(WorkerCommand::UnlockWithRecoveryKey{SecretText(new_recovery_key)}, kUnlock);
    ASSERT_TRUE(a.in<Phase::Unlocked>()) << a.notice().value_or("");
    EXPECT_EQ(backend->requests().count(kKeysGet), fetches + 1);
    // The refetched keys that opened the vault replace the cache.
    EXPECT_EQ(cached_keys().value(), new_keys);

    // The old recovery key is refused now, and a text that is not one gets its own notice.
    a.lock_vault();
    a.run(WorkerCommand::UnlockWithRecoveryKey{SecretText(first_recovery_key)}, kUnlock);
    EXPECT_EQ(a.notice(), "Chave de recuperação incorreta.");
    // A text that cannot be a recovery key gets a different notice from a well-formed key that
    // does not open.
    a.run(WorkerCommand::UnlockWithRecoveryKey{SecretText("1111")}, kUnlock);
    EXPECT_EQ(a.notice(), "Essa não é uma chave de recuperação válida.");

    const auto logouts = backend->requests().count(kLogoutRoute);
    a.run(WorkerCommand::SignOut{}, kSignOut);
    EXPECT_TRUE(a.in<Phase::SignIn>());
    EXPECT_FALSE(a.busy());
    // Signing out deletes the vault file and the session file and sends exactly one logout.
    EXPECT_FALSE(std::filesystem::exists(folder / "vault.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
    EXPECT_EQ(backend->requests().count(kLogoutRoute), logouts + 1);
    a.end();
  }

  // Back to B's folder, whose session is still saved. Deleting the account signs out, removes the
  // local files and the backend's user, and shows a toast.
  use_folder("b");
  Device& b = start_device();
  ASSERT_TRUE(b.in<Phase::Locked>());
  b.run(WorkerCommand::UnlockWithPassword{SecretText(kPassword)}, kUnlock);
  ASSERT_TRUE(b.in<Phase::Unlocked>());
  b.run(WorkerCommand::DeleteAccount{}, kDelete);
  EXPECT_TRUE(b.in<Phase::SignIn>());
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.read<std::optional<std::string>>([](const SharedUiState& s) {
    return s.toast ? std::optional<std::string>(s.toast->text) : std::nullopt;
  }),
            "Conta excluída.");
  EXPECT_FALSE(std::filesystem::exists(folder / "vault.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
  EXPECT_FALSE(backend->store().user_for_email(kEmail, false).has_value());
}

TEST_F(AccountFlowsTest, SignInByLinkFromAnyPhase) {
  // Starting from AwaitingCode, the link in the mail signs in directly.
  Device& device = start_signed_out_device();
  request_code(device, kEmail);
  const auto mail = backend->mailbox().last_to(kEmail);
  ASSERT_TRUE(mail && !mail->link.empty());
  device.run(WorkerCommand::HandleAuthCallback{mail->link}, kLink);
  EXPECT_TRUE(device.in<Phase::CreatePassword>()) << device.notice().value_or("");
  // A successful link asks for the window to be shown and records the email and the saved session.
  EXPECT_TRUE(device.read<bool>([](const SharedUiState& s) { return s.show_requested; }));
  EXPECT_EQ(device.read<std::optional<std::string>>([](const SharedUiState& s) { return s.email; }), kEmail);
  EXPECT_TRUE(std::filesystem::exists(folder / "session.bin"));
  // The link is used up: a second use gets the link notice and leaves the phase.
  device.run(WorkerCommand::HandleAuthCallback{mail->link}, kLink);
  EXPECT_EQ(device.notice(), kLinkGone);
  EXPECT_TRUE(device.in<Phase::CreatePassword>());
}

// The upload reached the server but its reply was lost.
struct LostReplyRow {
  // The password of the retry and the notice and unlock state it should lead to.
  const char* name;
  const char* retry_password;
  std::optional<std::string> notice;
  bool unlocked;
};

class LostReplyTest : public AccountFlowsTest, public ::testing::WithParamInterface<LostReplyRow> {};

TEST_P(LostReplyTest, RetryReadsTheRowBack) {
  const LostReplyRow& row = GetParam();
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  // `once()` applies the fault only to the first POST: the backend commits the row but the client
  // sees a dropped connection.
  backend->faults().set(kKeysPost, Fault::dropped(Fault::Drop::AfterCommit).once());
  device.run(WorkerCommand::CreateVault{SecretText(kPassword)}, kCreate);
  EXPECT_EQ(device.notice(), kNoConnection);
  EXPECT_TRUE(device.offline());
  EXPECT_TRUE(device.in<Phase::CreatePassword>());
  // The row exists on the server even though the client reported no connection.
  ASSERT_TRUE(backend->store().vault_keys_of(user_of(kEmail).to_string()).has_value());

  const auto posts = backend->requests().on(kKeysPost);
  // The retry must send exactly one more POST. With the same password it resends the same keys and
  // unlocks. With another password it ends Locked with a notice and the server's keys cached.
  device.run(WorkerCommand::CreateVault{SecretText(row.retry_password)}, kCreate);
  const auto posts_after = backend->requests().on(kKeysPost);
  ASSERT_EQ(posts_after.size(), posts.size() + 1);
  if (row.unlocked) {
    // The same keys; only the row's time stamp is taken anew.
    const auto keys_of = [](const std::string& body) {
      Json sent = Json::parse(body);
      sent.erase("updated_at");
      return sent;
    };
    EXPECT_EQ(keys_of(posts_after.back().body), keys_of(posts.back().body)) << "the retry sends the same keys";
  }
  EXPECT_EQ(device.notice(), row.notice);
  EXPECT_FALSE(device.busy());
  EXPECT_EQ(device.in<Phase::Unlocked>(), row.unlocked);
  EXPECT_EQ(device.in<Phase::Locked>(), !row.unlocked);
  EXPECT_EQ(device.read<bool>([](const SharedUiState& s) { return s.new_recovery_key.has_value(); }), row.unlocked);
  if (!row.unlocked) {
    // The server's keys were cached: the first password opens the vault.
    device.run(WorkerCommand::UnlockWithPassword{SecretText(kPassword)}, kUnlock);
    EXPECT_TRUE(device.in<Phase::Unlocked>()) << device.notice().value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Create, LostReplyTest,
    ::testing::Values(LostReplyRow{"SamePassword", kPassword, std::nullopt, true},
                      LostReplyRow{"OtherPassword", "outra senha mestra",
                                   "Este cofre já foi criado. Digite a senha mestra usada na primeira tentativa.",
                                   false}),
    [](const ::testing::TestParamInfo<LostReplyRow>& info) { return std::string(info.param.name); });

TEST_F(AccountFlowsTest, CreateFindsAVaultMadeOnAnotherDevice) {
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  // Another device created the row meanwhile.
  const Uuid user = user_of(kEmail);
  // Keys for another password are made with the same task the create flow uses and put straight
  // into the backend's store, as if another device had created the vault.
  CreatedKeys other = create_vault_keys_task(SecretText("senha do outro aparelho"), user).value();
  const Json row = vault_keys_row_json(user, other.wrapped);
  // Each key column is stored as the JSON text of the row's field, alongside the row's time stamp.
  devbackend::VaultKeysRow stored{user.to_string(), row["wrapped_by_password"].dump(), row["password_kdf"].dump(),
                                  row["wrapped_by_recovery"].dump(), row["updated_at"].get<std::string>()};
  ASSERT_TRUE(backend->store().insert_vault_keys(stored));
  // Create finds the existing row: it ends Locked with a notice and caches that row's keys, which
  // the other password then opens.
  device.run(WorkerCommand::CreateVault{SecretText(kPassword)}, kCreate);
  EXPECT_EQ(device.notice(), "Este cofre já foi criado em outro dispositivo. Digite a senha mestra dele.");
  EXPECT_TRUE(device.in<Phase::Locked>());
  EXPECT_EQ(cached_keys(), other.wrapped);
  device.run(WorkerCommand::UnlockWithPassword{SecretText("senha do outro aparelho")}, kUnlock);
  EXPECT_TRUE(device.in<Phase::Unlocked>()) << device.notice().value_or("");
}

// A wrong password whose refetch brings other keys that do not open either: the cache keeps the
// keys it had.
TEST_F(AccountFlowsTest, KeysOfAFailedRetryAreNotCached) {
  // The server's keys are replaced by keys for another password, so the wrong password's refetch
  // brings keys that do not open either. The cache must keep the keys it had, and the right
  // password then opens with them.
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  create_vault(device);
  device.lock_vault();
  const WrappedVaultKeys good = cached_keys().value();
  const Uuid user = user_of(kEmail);
  CreatedKeys other = create_vault_keys_task(SecretText("senha de um servidor com defeito"), user).value();
  const Json row = vault_keys_row_json(user, other.wrapped);
  backend->store().replace_vault_keys({user.to_string(), row["wrapped_by_password"].dump(),
                                       row["password_kdf"].dump(), row["wrapped_by_recovery"].dump(),
                                       row["updated_at"].get<std::string>()});
  device.run(WorkerCommand::UnlockWithPassword{SecretText("um erro de digitação")}, kUnlock);
  EXPECT_EQ(device.notice(), "Senha mestra incorreta.");
  EXPECT_EQ(cached_keys(), good);
  device.run(WorkerCommand::UnlockWithPassword{SecretText(kPassword)}, kUnlock);
  EXPECT_TRUE(device.in<Phase::Unlocked>()) << device.notice().value_or("");
}

TEST_F(AccountFlowsTest, SignOutWaitsForAGatedPullThenClearsEverything) {
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  create_vault(device);
  wait_for_first_passes(device);
  device.add_account("Alpha");
  // With the pull gate closed, the SyncNow pass stops inside its pull and the sign-out has to wait
  // behind it.
  backend->faults().close_gate(kPullRoute);
  device.send(WorkerCommand::SyncNow{});
  ASSERT_TRUE(backend->faults().wait_until_held(kPullRoute, 1, 30s));
  device.send(WorkerCommand::SignOut{});
  // After 100 ms the sign-out is still busy, the vault is still open and no logout has been sent.
  ASSERT_TRUE(device.becomes([](const SharedUiState& s) { return s.busy; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(device.busy());
  EXPECT_TRUE(device.in<Phase::Unlocked>()) << "the vault is closed only once the pass has ended";
  EXPECT_EQ(backend->requests().count(kLogoutRoute), 0u);
  backend->faults().open_gate(kPullRoute);
  // Opening the gate lets the pass end, and the sign-out then finishes.
  ASSERT_TRUE(eventually([&] { return device.done[kSignOut].load() == 1; }));
  EXPECT_TRUE(device.in<Phase::SignIn>());
  EXPECT_TRUE(device.becomes([](const SharedUiState& s) { return !s.busy; })) << "the busy state ends with the flow";
  EXPECT_EQ(device.read<SyncStatus>([](const SharedUiState& s) { return s.sync_status; }), SyncStatus::Synced);
  EXPECT_FALSE(std::filesystem::exists(folder / "vault.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
  // The pause lets any late request reach the log before its order is read.
  std::this_thread::sleep_for(200ms);
  const auto all = backend->requests().on();
  // `all.size()` marks "no logout found", which the ASSERT below rules out. The logout must come
  // after every pull and push and be the last request.
  std::size_t logout_at = all.size();
  std::size_t last_sync_at = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].route() == kLogoutRoute) logout_at = i;
    if (all[i].route() == kPullRoute || all[i].route() == kPushRoute) last_sync_at = i;
  }
  ASSERT_LT(logout_at, all.size());
  EXPECT_LT(last_sync_at, logout_at);
  EXPECT_EQ(logout_at, all.size() - 1) << "nothing after the logout";
}

// User A unlocked, a pass of A's held mid-pull; user B signs in by link. Nothing of A's may reach
// B's log, and A's file keeps A's vault.
TEST_F(AccountFlowsTest, SignInAsAnotherUserDuringAPassMixesNothing) {
  // A's pass is held mid-pull with A's new row pending while B's link is handled. B's event log
  // must stay empty, the device must refuse the vault with a notice and return to SignIn, and the
  // file must keep A as owner with A's one pending row.
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  create_vault(device);
  wait_for_first_passes(device);
  request_code(device, kOtherEmail);
  const auto mail = backend->mailbox().last_to(kOtherEmail);
  ASSERT_TRUE(mail.has_value());
  backend->faults().close_gate(kPullRoute);
  device.add_account("Alpha");
  device.send(WorkerCommand::SyncNow{});
  ASSERT_TRUE(backend->faults().wait_until_held(kPullRoute, 1, 30s));
  ASSERT_EQ(device.pending(), 1u) << "the held pass has A's row to push";
  device.send(WorkerCommand::HandleAuthCallback{mail->link});
  // The gate is opened only once B's token request has gone out and 100 ms have passed, so B's
  // sign-in overlaps A's held pass.
  ASSERT_TRUE(eventually([&] { return backend->requests().count(kTokenRoute) >= 1; }));
  std::this_thread::sleep_for(100ms);
  backend->faults().open_gate(kPullRoute);
  ASSERT_TRUE(eventually([&] { return device.done[kLink].load() == 1; }));

  EXPECT_EQ(backend->events().head(user_of(kOtherEmail).to_string()), 0);
  EXPECT_EQ(device.notice(), "Este computador já tem um cofre de outra conta. Saia dela primeiro.");
  EXPECT_TRUE(device.in<Phase::SignIn>());
  EXPECT_FALSE(device.read<bool>([](const SharedUiState& s) { return s.vault.has_value(); }));
  auto file = VaultFile::load(folder).value();
  EXPECT_EQ(file->lock().data().owner_user_id, user_of(kEmail));
  EXPECT_EQ(file->lock().data().events.size(), 1u) << "A's pending account is still there";

  // Signing B out keeps A's vault on this computer.
  device.run(WorkerCommand::SignOut{}, kSignOut);
  EXPECT_TRUE(device.in<Phase::SignIn>());
  ASSERT_TRUE(std::filesystem::exists(folder / "vault.json"));
  EXPECT_EQ(VaultFile::load(folder).value()->lock().data().owner_user_id, user_of(kEmail));
}

// Signed in while "vault.json" belongs to another account (the vault did not open): signing out
// leaves that file, and the other account's unsynced change in it, where it is.
TEST_F(AccountFlowsTest, SignOutKeepsTheVaultFileOfAnotherAccount) {
  // A vault file owned by a random user, with one pending row, is written before any device
  // starts.
  const Uuid other = new_uuid_v4();
  {
    auto file = VaultFile::load(folder).value();
    auto hold = file->lock();
    Data data = hold.data();
    data.owner_user_id = other;
    data.events.push_back(Row{});
    ASSERT_TRUE(hold.commit(std::move(data)).has_value());
  }
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  ASSERT_EQ(device.notice(), "Este computador já tem um cofre de outra conta. Saia dela primeiro.");
  device.run(WorkerCommand::SignOut{}, kSignOut);
  EXPECT_TRUE(device.in<Phase::SignIn>());
  EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
  ASSERT_TRUE(std::filesystem::exists(folder / "vault.json"));
  auto kept = VaultFile::load(folder).value();
  EXPECT_EQ(kept->lock().data().owner_user_id, other);
  EXPECT_EQ(kept->lock().data().events.size(), 1u);
}

// The emptied vault cannot be written ("vault.json" is now a folder with something in it, which
// no user can replace with a file): the sign-out stops with its notice, the session and the data
// stay, and a later sign-out goes through.
TEST_F(AccountFlowsTest, SignOutThatCannotEmptyTheVaultKeepsTheSession) {
  // `vault.json` is replaced by a non-empty folder, so the sign-out cannot empty the vault. It
  // stops with a notice that is not offline, closes the vault to Locked, keeps the session, and
  // sends no logout. Once the folder is removed, a second sign-out completes.
  Device& device = start_signed_out_device();
  sign_in(device, kEmail);
  create_vault(device);
  wait_for_first_passes(device);
  device.add_account("Alpha");
  // Read before the file is replaced, holding both the shared state and the file's own lock, to
  // compare with the count kept afterwards.
  const auto events = device.read<std::size_t>(
      [](const SharedUiState& s) { return s.vault_file ? s.vault_file->lock().data().events.size() : 0u; });
  ASSERT_GT(events, 0u);
  std::filesystem::remove(folder / "vault.json");
  std::filesystem::create_directories(folder / "vault.json" / "in the way");
  const auto logouts = backend->requests().count(kLogoutRoute);

  device.run(WorkerCommand::SignOut{}, kSignOut);
  EXPECT_EQ(device.notice(), "Não foi possível apagar os dados deste computador.");
  EXPECT_FALSE(device.offline());
  EXPECT_TRUE(device.in<Phase::Locked>()) << "the vault closes, the account stays";
  EXPECT_TRUE(std::filesystem::exists(folder / "session.bin"));
  EXPECT_EQ(backend->requests().count(kLogoutRoute), logouts);
  // After the failed sign-out, the shared state still has the file open with the same events, the
  // same user and email, and no vault.
  EXPECT_TRUE(device.read<bool>([&](const SharedUiState& s) {
    return !s.vault && s.vault_file && s.user_id == user_of(kEmail) && s.email == std::optional<std::string>(kEmail) &&
           s.vault_file->lock().data().events.size() == events;
  }));

  std::filesystem::remove_all(folder / "vault.json");
  device.run(WorkerCommand::SignOut{}, kSignOut);
  EXPECT_TRUE(device.in<Phase::SignIn>());
  EXPECT_FALSE(std::filesystem::exists(folder / "vault.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
  EXPECT_EQ(backend->requests().count(kLogoutRoute), logouts + 1);
}

}  // namespace
}  // namespace vestrel
