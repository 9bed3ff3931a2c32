// The self-update end to end: a manifest and an installer signed with a throwaway key made by the
// signing tool, served from a loopback file server, checked, downloaded, verified and started.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/command_channel.hpp"
#include "app/update_flows.hpp"
#include "app/worker.hpp"
#include "app/loop/worker_thread.hpp"
#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "net/update/update_verify.hpp"
#include "support/file_server/file_server.hpp"
#include "support/run_until.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kManifestPath = "/windows/latest.json";
constexpr const char* kInstallerPath = "/windows/Vestrel-Setup-1.0.1.exe";

// Runs the signing program through the shell with its error stream discarded, and returns
// everything it printed on standard output. The status is pclose's wait status, or -1 when popen
// failed, so callers only compare it with zero. Each fgets call reads at most 511 characters, and
// the pieces are joined, so longer lines still arrive whole.
std::string run_tool(const std::string& arguments, int* status = nullptr) {
  const std::string command = std::string(VESTREL_SIGN_PROGRAM) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int code = pipe != nullptr ? ::pclose(pipe) : -1;
  if (status != nullptr) *status = code;
  return out;
}

// Reads the whole file as bytes with no newline translation. A missing file gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file in binary mode. The temporary stream is flushed and closed at the
// end of the statement, so the file is complete before the next line runs.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Lower-case hex of the SHA-256. It is the same form that publish puts in the manifest's "sha256"
// member, which lets tests compare against a manifest directly.
std::string hex_digest(const std::string& bytes) {
  return bytes_to_lower_hex(sha256_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// Every test gets a fresh temporary folder, a cache folder inside it, a freshly generated release
// key, and a loopback server already serving a signed 1.0.1 manifest together with its installer.
class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 0, or 1 if the library was already initialised, and -1 on failure, so
    // only a negative value stops the test.
    ASSERT_GE(sodium_init(), 0);
    // This is set before any flow runs, so folder() and every download land inside the test's
    // temporary folder.
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    key_file = dir / "release.key";
    int status = -1;
    public_key = run_tool("keygen " + key_file.string(), &status);
    ASSERT_EQ(status, 0);
    while (!public_key.empty() && public_key.back() == '\n') public_key.pop_back();
    // The key file starts with the base64 seed. 32 bytes encode to 44 base64 characters including
    // padding. Re-deriving the key pair from that seed gives the 64-byte secret key that sign()
    // needs; the derived public half in pk is not kept.
    auto seed = base64_decode_strict(read_text(key_file).substr(0, 44));
    ASSERT_TRUE(seed.has_value());
    std::array<unsigned char, 32> pk{};
    crypto_sign_seed_keypair(pk.data(), secret_key.data(), seed->data());

    // Downloads go to the loopback server, and the key printed by keygen is the one manifests must
    // verify against.
    config.download_base = server.base_url();
    config.public_key_base64 = public_key;
    record = dir / "installer-ran.txt";
    // The installer: a script that records its arguments, its working folder and its descriptors.
    installer = "#!/bin/sh\n{ echo \"$*\"; ls -l /proc/$$/fd; readlink /proc/$$/fd/0; } > '" + record.string() + ".part'\n"
                "mv '" + record.string() + ".part' '" + record.string() + "'\n";
    // Tests that never republish check, download and install against this 1.0.1 manifest.
    publish("1.0.1", installer);
  }

  // Signs and serves a manifest for `body` as version `version`, its "url" at kInstallerPath.
  nlohmann::json publish(const std::string& version, const std::string& body) {
    // This is the hash the manifest claims. Tests change the served body or the manifest
    // afterwards so that the hash or the signature no longer matches.
    const std::string sha = hex_digest(body);
    nlohmann::json manifest = {{"version", version},
                               {"url", server.base_url() + std::string(kInstallerPath).substr(1)},
                               {"sha256", sha},
                               {"signature", sign(version, sha)}};
    // The manifest and the installer are both served. The returned JSON lets a test edit members
    // and serve it again through serve_manifest, leaving the installer route as set here.
    serve_manifest(manifest);
    server.set(kInstallerPath, {200, body, {}, 0});
    return manifest;
  }

  // The signature covers only the message built from the version and the hash. The URL is not part
  // of it, so a manifest with a changed URL still carries a valid signature.
  std::string sign(const std::string& version, const std::string& sha) {
    const std::string message = update_signed_message(version, sha);
    std::array<unsigned char, 64> signature{};
    // This produces a detached 64-byte signature. Its base64 form is 88 characters ending in "==",
    // because 64 bytes are 21 full groups of three plus one leftover byte.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key.data());
    return base64_encode(signature);
  }

  // Replaces only the manifest route; the installer route keeps whatever was last set.
  void serve_manifest(const nlohmann::json& manifest) { server.set(kManifestPath, {200, manifest.dump(), {}, 0}); }

  std::filesystem::path folder() const { return dir / "cache" / "Vestrel" / "update"; }

  // A worker context of the test's own, driven on `io`.
  Worker& worker() {
    // The worker is built once, on first use, so the installer_path a download records is still
    // there for a later install in the same test. Its executor is `io`, so its flows only progress
    // while run() drives `io`. Downloads use the thread pool.
    if (!worker_) {
      // The receiving half of the channel is not kept, because the tests call the flow functions
      // directly instead of sending commands.
      auto channel = make_command_channel();
      worker_ = std::make_unique<Worker>(Worker{
          .pending_create = std::nullopt,
          .installer_path = std::nullopt,
          .installer_sha256 = {},
          .shared = shared,
          .commands = std::move(channel.first),
          .repaint = RepaintNotifier([this] { repaints.fetch_add(1); }),
          .backend = nullptr,
          .download_http = HttpClient::create(download_http_client_config(), pool).value(),
          .sync_lock = nullptr,
          .realtime_task = std::nullopt,
          .executor = io.get_executor(),
          .kdf_pool = nullptr,
          .sync_backend = nullptr,
          .timings = {},
          .flows = {},
      });
    }
    return *worker_;
  }

  // Spawns the flow on `io` and runs `io` until the flow has finished. If run_until gives up
  // first, the ASSERT ends this helper with a fatal failure.
  void run(std::function<asio::awaitable<void>(Worker&)> flow) {
    bool done = false;
    // The coroutine lambda captures nothing and takes the function, the worker and the flag as
    // parameters. Captures would live in the lambda object, which is a temporary destroyed while
    // the coroutine is still suspended.
    auto body = [](std::function<asio::awaitable<void>(Worker&)> f, Worker& w, bool& finished) -> asio::awaitable<void> {
      co_await f(w);
      finished = true;
    };
    asio::co_spawn(io, body(std::move(flow), worker(), done), asio::detached);
    ASSERT_TRUE(test_support::run_until(io, [&] { return done; }));
  }

  // A manual check (true) shows its failures in the status. An automatic one (false) is the path
  // taken by the update tick.
  void check(bool manual) {
    run([this, manual](Worker& w) { return check_for_update(w, manual, config); });
  }
  void download() {
    run([this](Worker& w) { return download_and_verify_update(w, config); });
  }
  void install() {
    run([this](Worker& w) { return install_update(w, config); });
  }

  // Copies the status out under the shared lock, so the caller never holds the lock while making
  // assertions.
  UpdateStatus status() {
    auto hold = shared->lock();
    return hold->update;
  }
  void set_status(UpdateStatus value) {
    auto hold = shared->lock();
    hold->update = std::move(value);
  }
  void set_auto_update(bool on) {
    auto hold = shared->lock();
    hold->settings.auto_update = on;
  }
  // Returns "(not failed)" for any other state, so a failing EXPECT_EQ prints something readable
  // instead of failing inside the variant access.
  std::string failed_text() {
    const auto now = status();
    const auto* failed = std::get_if<UpdateStatus::Failed>(&now.value);
    return failed ? failed->error : "(not failed)";
  }
  bool quit_requested() {
    auto hold = shared->lock();
    return hold->quit_requested;
  }

  // Members are destroyed in reverse order. worker_ goes first, before the pool and io_context it
  // uses, and the temporary folder goes last, after everything that writes into it.
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  test_support::FileServer server;
  std::filesystem::path key_file;
  std::string public_key;
  // The libsodium secret key: the 32-byte seed followed by the 32-byte public key.
  std::array<unsigned char, 64> secret_key{};
  UpdateConfig config;
  std::string installer;
  std::filesystem::path record;

  asio::io_context io;
  asio::thread_pool pool{2};
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::atomic<int> repaints{0};
  std::unique_ptr<Worker> worker_;
};

// The key file is private, keygen refuses to overwrite it, public-key prints the same key, and the
// manifest from sign verifies while pointing at the built-in download base rather than the
// loopback server.
TEST_F(UpdateFlowTest, SigningToolKeyIsPrivateAndItsManifestVerifies) {
  struct stat info{};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, dropping the file-type bits from st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int status = -1;
  run_tool("keygen " + key_file.string(), &status);
  EXPECT_NE(status, 0) << "an existing key file must never be replaced";
  EXPECT_EQ(run_tool("public-key " + key_file.string()), public_key + "\n");

  write_text(dir / "setup.exe", installer);
  const std::string printed = run_tool("sign " + key_file.string() + " 1.0.1 " + (dir / "setup.exe").string());
  const auto manifest = Manifest::read_json_value(nlohmann::json::parse(printed));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->version, "1.0.1");
  // The tool writes the program's built-in download base into the URL, not the test config's
  // loopback address.
  EXPECT_EQ(manifest->url, std::string(kUpdateDownloadBase) + "windows/Vestrel-Setup-1.0.1.exe");
  EXPECT_EQ(manifest->sha256, hex_digest(installer));
  EXPECT_TRUE(check_signature(*manifest, public_key).has_value());
  // The seed text that starts the key file must not appear anywhere in what sign prints.
  EXPECT_EQ(printed.find(read_text(key_file).substr(0, 44)), std::string::npos);
}

TEST_F(UpdateFlowTest, CheckFailuresManualShowsThemAutomaticLeavesTheStatus) {
  const std::string manifest_url = server.base_url() + "windows/latest.json";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"404", [&] { server.set(kManifestPath, {404, "no", {}, 0}); }, "HTTP 404 Not Found"},
      {"599", [&] { server.set(kManifestPath, {599, "no", {}, 0}); }, "HTTP 599 <unknown status code>"},
      {"not JSON", [&] { server.set(kManifestPath, {200, "<html>", {}, 0}); }, "error decoding response body"},
      {"no signature",
       [&] { server.set(kManifestPath, {200, R"({"version":"1.0.1","url":"x","sha256":"y"})", {}, 0}); },
       "error decoding response body"},
      {"repeated member",
       [&] {
         // A member that appears twice is refused as a decoding error rather than resolved to
         // either value.
         server.set(kManifestPath,
                    {200, R"({"version":"1.0.1","version":"1.0.2","url":"x","sha256":"y","signature":"z"})", {}, 0});
       },
       "error decoding response body"},
      {"url on another host",
       [&] {
         // The manifest stays correctly signed, because the signature does not cover the URL. The
         // refusal therefore comes from the URL check alone.
         auto m = publish("1.0.1", installer);
         m["url"] = "https://elsewhere.example/windows/Vestrel-Setup-1.0.1.exe";
         serve_manifest(m);
       },
       "URL de atualização inesperada"},
      {"url too short",
       [&] {
         auto m = publish("1.0.1", installer);
         // This takes a prefix of the base URL that is shorter than the base itself, so the URL
         // cannot begin with the expected base.
         m["url"] = server.base_url().substr(0, 10);
         serve_manifest(m);
       },
       "URL de atualização inesperada"},
      {"no server",
       [&] { config.download_base = "http://127.0.0.1:1/"; },
       "error sending request for url (http://127.0.0.1:1/windows/latest.json)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "no server" case changes download_base, so every case starts by pointing back at the
    // server before its own arrange step runs.
    config.download_base = server.base_url();
    c.arrange();
    // An automatic check leaves an Idle status as it is, and it does not overwrite a ready
    // installer either. Only the manual check below turns the same failure into Failed with the
    // case's text.
    set_status(UpdateStatus::Idle{});
    check(false);
    EXPECT_TRUE(status().is<UpdateStatus::Idle>());
    set_status(UpdateStatus::ReadyToInstall{});
    check(false);
    EXPECT_TRUE(status().is<UpdateStatus::ReadyToInstall>());
    check(true);
    EXPECT_EQ(failed_text(), c.text);
  }
  // No case ever gets as far as fetching the installer.
  EXPECT_EQ(server.hits(kInstallerPath), 0);
}

TEST_F(UpdateFlowTest, CheckOutcomes) {
  // 1.0.0 counts as up to date and 1.0.1 counts as newer, so these two versions bracket the
  // running version under the client's comparison.
  publish("1.0.0", installer);
  check(true);
  EXPECT_TRUE(status().is<UpdateStatus::UpToDate>());
  set_status(UpdateStatus::Idle{});
  check(false);
  EXPECT_TRUE(status().is<UpdateStatus::Idle>());

  // The "v" prefix is accepted, and the version is kept exactly as written in the Available
  // manifest.
  const auto manifest = publish("v1.0.1", installer);
  check(true);
  ASSERT_TRUE(status().is<UpdateStatus::Available>());
  EXPECT_EQ(std::get<UpdateStatus::Available>(status().value).manifest.version, "v1.0.1");
  EXPECT_EQ(server.hits(kInstallerPath), 0) << "a manual check never downloads";

  // With automatic updates off, an automatic check only reports Available. With them on, as in the
  // later tests, it goes on to ReadyToInstall.
  set_auto_update(false);
  set_status(UpdateStatus::Idle{});
  check(false);
  EXPECT_TRUE(status().is<UpdateStatus::Available>());
  EXPECT_EQ(server.hits(kInstallerPath), 0);
}

TEST_F(UpdateFlowTest, DownloadFailuresLeaveNoInstaller) {
  const std::string installer_url = server.base_url() + std::string(kInstallerPath).substr(1);
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> arrange;
    std::string text;  // a prefix for the descriptions that carry the client's own words
  };
  const std::vector<Case> cases = {
      {"404", [&](nlohmann::json&) { server.set(kInstallerPath, {404, "", {}, 0}); }, "HTTP 404 Not Found"},
      {"other bytes", [&](nlohmann::json&) { server.set(kInstallerPath, {200, installer + " ", {}, 0}); },
       "SHA-256 não confere"},
      {"other version claimed", [&](nlohmann::json& m) { m["version"] = "1.0.2"; }, "assinatura inválida"},
      {"signature without padding",
       [&](nlohmann::json& m) {
         // The base64 signature is 88 characters ending in "==". Cutting at the first '=' leaves
         // 86 characters, which must be refused as malformed rather than checked as a wrong
         // signature.
         std::string s = m["signature"];
         m["signature"] = s.substr(0, s.find('='));
       },
       "assinatura malformada"},
      {"version that leaves the folder",
       [&](nlohmann::json& m) {
         // The version is correctly signed but contains path steps. It must be refused before
         // anything is written, which the check for dir / "x" below confirms.
         const std::string version = "1.0.1/../../x";
         m["version"] = version;
         m["signature"] = sign(version, m["sha256"]);
       },
       "versão inválida"},
      {"redirect to plain http",
       [&](nlohmann::json&) {
         // The redirect is not followed. The failure text is the 302 itself, and /elsewhere.exe is
         // never requested, as the check after the loop shows.
         server.set(kInstallerPath, {302, "", {"Location: " + server.base_url() + "elsewhere.exe"}, 0});
         server.set("/elsewhere.exe", {200, installer, {}, 0});
       },
       "HTTP 302 Found"},
      {"larger than 512 MiB",
       [&](nlohmann::json&) { server.set(kInstallerPath, {200, "", {}, (std::uint64_t{512} << 20) + 1}); },
       "error reading response body for url (" + installer_url + "): the reply is larger than 536870912 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case republishes a fresh manifest and installer, so no change from an earlier case
    // carries over.
    auto manifest = publish("1.0.1", installer);
    c.arrange(manifest);
    // The manifest goes straight into Available, without a check, so only the download flow's own
    // verification stands between it and the disk.
    auto read = Manifest::read_json_value(manifest);
    ASSERT_TRUE(read.has_value());
    set_status(UpdateStatus::Available{*read});
    download();
    EXPECT_EQ(failed_text(), c.text);
    EXPECT_FALSE(worker().installer_path.has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    // A failed download leaves the update folder either absent or empty, with no partial file left
    // behind.
    if (std::filesystem::exists(folder())) {
      EXPECT_TRUE(std::filesystem::is_empty(folder()));
    }
  }
  EXPECT_EQ(server.hits("/elsewhere.exe"), 0);

  // Only an available update is downloaded.
  const int before = server.hits(kInstallerPath);
  // From Failed or ReadyToInstall, a download neither changes state through the network nor
  // touches the installer route.
  for (UpdateStatus other : {UpdateStatus{UpdateStatus::Failed{"x"}}, UpdateStatus{UpdateStatus::ReadyToInstall{}}}) {
    set_status(other);
    download();
    EXPECT_EQ(server.hits(kInstallerPath), before);
  }
}

TEST_F(UpdateFlowTest, TidyAndUntidyManifestsVerifyAgainstTheSameSignature) {
  auto manifest = publish("1.0.1", installer);
  // The hash is upper-cased, the version gets a trailing space, and the signature is wrapped in
  // whitespace. The signature was made over "1.0.1" and the lower-case hash, so the client must
  // tidy the members before verifying.
  manifest["sha256"] = [&] {
    std::string upper = manifest["sha256"];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }();
  manifest["version"] = "1.0.1 ";
  manifest["signature"] = "  " + std::string(manifest["signature"]) + "\n";
  serve_manifest(manifest);
  check(false);
  ASSERT_TRUE(status().is<UpdateStatus::ReadyToInstall>()) << failed_text();
  // The saved file name uses the trimmed version.
  EXPECT_EQ(worker().installer_path, folder() / "Vestrel-Setup-1.0.1.exe");
}

// Installing hashes the file on disk again before starting it, so a file replaced after
// verification is refused.
TEST_F(UpdateFlowTest, ASwappedInstallerIsNeverStarted) {
  check(false);
  ASSERT_TRUE(status().is<UpdateStatus::ReadyToInstall>()) << failed_text();
  const auto path = *worker().installer_path;
  write_text(dir / "other", "#!/bin/sh\ntouch '" + record.string() + "'\n");
  // The replacement is executable, so only the hash check can keep it from running.
  std::filesystem::permissions(dir / "other", std::filesystem::perms::owner_all);
  std::filesystem::rename(dir / "other", path);
  install();
  EXPECT_EQ(failed_text(), "SHA-256 não confere");
  EXPECT_FALSE(quit_requested());
  // Leaves time for a wrongly started process to create the record file.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_EQ(worker().installer_path, path) << "the path stays for a later start";
}

// The bytes still pass the hash check. Starting fails with permission denied, the error text is
// the system's message for that, and the program is not asked to quit.
TEST_F(UpdateFlowTest, AnInstallerThatCannotStartLeavesTheProgramRunning) {
  check(false);
  ASSERT_TRUE(status().is<UpdateStatus::ReadyToInstall>()) << failed_text();
  // Verified bytes in place, but no longer executable.
  std::filesystem::permissions(*worker().installer_path, std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
  install();
  EXPECT_EQ(failed_text(), std::make_error_code(std::errc::permission_denied).message());
  EXPECT_FALSE(quit_requested());
}

// From Idle there is nothing to install. The status, the quit flag and the installer route all
// stay untouched.
TEST_F(UpdateFlowTest, InstallWithNothingAvailableChangesNothing) {
  install();
  EXPECT_TRUE(status().is<UpdateStatus::Idle>());
  EXPECT_FALSE(quit_requested());
  EXPECT_EQ(server.hits(kInstallerPath), 0);
}

// The whole road on the worker thread: the update tick finds, downloads and verifies the update;
// InstallUpdate starts it with "/S" "/UPDATE" and asks the window to end the program.
TEST_F(UpdateFlowTest, WorkerTickReadiesTheUpdateAndInstallStartsIt) {
  // The worker thread reads these settings at start. The data and config folders live in the
  // temporary folder, the D-Bus session address points at a socket that does not exist, and the
  // backend address is the file server.
  env.set("VESTREL_DATA_DIR", (dir / "data").string());
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  env.set("VESTREL_SUPABASE_URL", server.base_url());
  env.set("VESTREL_SUPABASE_ANON_KEY", "test-anon-key");
  std::filesystem::create_directories(dir / "data");

  WorkerOptions options;
  // One-hour periods mean only the first tick of each kind runs during the test.
  options.timings.sync_period = 1h;
  options.timings.update_period = 1h;
  // The update flows use this test's loopback config and public key.
  use_update_config(options.flows, config);
  auto stop = std::make_shared<WorkerStop>();
  options.stop = stop;
  auto channel = make_command_channel();
  CommandSender sender = channel.first;
  // The thread owns a sender and the receiver. The copy kept in `sender` lets the test send
  // commands while the worker runs.
  std::thread thread([&, own = std::move(channel.first), receiver = std::move(channel.second)]() mutable {
    worker_thread_main(shared, std::move(own), RepaintNotifier([] {}), std::move(receiver), std::move(options));
  });
  // Polls every 5 ms until the condition holds, giving up after the network wait.
  auto eventually = [&](auto condition) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kNetworkWait;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  };
  // Resuming the session lets the first update tick run, and that tick checks, downloads and
  // verifies the update.
  sender.send(WorkerCommand::ResumeSession{});
  const bool ready = eventually([&] { return status().is<UpdateStatus::ReadyToInstall>(); });
  EXPECT_TRUE(ready) << failed_text();
  if (ready) {
    struct stat info{};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    // The update folder and the installer are both 0700: only the owner can read them, write them
    // and enter or run them.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder() / "Vestrel-Setup-1.0.1.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    sender.send(WorkerCommand::InstallUpdate{});
    // Quit is requested only after the installer has been started.
    EXPECT_TRUE(eventually([&] { return quit_requested(); })) << failed_text();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
    const std::string ran = read_text(record);
    // The first line comes from echo "$*", so the arguments arrive exactly as "/S /UPDATE".
    EXPECT_TRUE(ran.starts_with("/S /UPDATE\n")) << ran;
    // readlink of descriptor 0 prints /dev/null, showing that standard input was redirected.
    EXPECT_NE(ran.find("/dev/null"), std::string::npos) << ran;
    // Only the standard streams (and the listing's own descriptor of the folder) are open.
    EXPECT_EQ(ran.find(" 3 -> "), std::string::npos) << ran;
    EXPECT_EQ(ran.find(" 4 -> "), std::string::npos) << ran;
  }
  // The worker is stopped and joined before the fixture's members are destroyed.
  stop->request();
  thread.join();
}

}  // namespace
}  // namespace vestrel
