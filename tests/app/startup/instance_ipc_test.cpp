#include "app/startup/instance_ipc.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "app/command_channel.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using namespace std::chrono_literals;

const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(InstanceRequest, ParsesOrRefusesEachLine) {
  struct Case {
    std::string line;
    std::optional<std::string> link;  // for url
    bool accepted;
    bool show;
  };
  const std::string rest4095(4095, 'x');
  const std::string rest4096(4096, 'x');
  const std::string inner_space = "vestrel://a\xC2\xA0z";  // U+00A0 inside the link
  const Case cases[] = {
      {kToken + " show", std::nullopt, true, true},
      {kToken + " show extra words", std::nullopt, true, true},
      {kToken + " show\r", std::nullopt, true, true},
      {kToken + " url vestrel://auth?a=1 b c", "vestrel://auth?a=1 b c", true, false},
      {kToken + " url " + rest4095, rest4095, true, false},
      {kToken + " url " + rest4096, std::nullopt, false, false},
      {kToken + " url", std::nullopt, false, false},
      {kToken + " url ", std::nullopt, false, false},
      {kToken, std::nullopt, false, false},
      {kToken + "  show", std::nullopt, false, false},
      {"ffffffffffffffffffffffffffffffff show", std::nullopt, false, false},
      {kToken.substr(1) + " show", std::nullopt, false, false},
      {kToken + " SHOW", std::nullopt, false, false},
      {kToken + " open", std::nullopt, false, false},
      {" show", std::nullopt, false, false},
      // Unicode White_Space at the end goes, wherever else it stands it stays.
      {kToken + " show\xC2\xA0", std::nullopt, true, true},                 // U+00A0
      {kToken + " show\xE3\x80\x80\xC2\x85 \t", std::nullopt, true, true},  // U+3000, U+0085
      {kToken + " url vestrel://x\xE3\x80\x80", "vestrel://x", true, false},
      {kToken + " url " + inner_space + "\xE2\x80\xA8", inner_space, true, false},        // U+2028 at the end
      {kToken + " url \xE3\x80\x80", std::nullopt, false, false},                         // nothing left after "url "
      {kToken + " url vestrel://x\xE2\x80\x8B", "vestrel://x\xE2\x80\x8B", true, false},  // U+200B is not White_Space
      // Bytes that are not UTF-8 anywhere in the line: refused, right token or not.
      {kToken + " show \xFF", std::nullopt, false, false},
      {kToken + " url vestrel://\xC3\x28", std::nullopt, false, false},
      {kToken + " url vestrel://\xC0\xAF", std::nullopt, false, false},      // over-long "/"
      {kToken + " url vestrel://\xED\xA0\x80", std::nullopt, false, false},  // a surrogate
      {kToken + " show\xE3\x80", std::nullopt, false, false},                // cut short at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    const auto request = parse_instance_request(c.line, kToken);
    ASSERT_EQ(request.has_value(), c.accepted);
    if (!request) continue;
    EXPECT_EQ(std::holds_alternative<InstanceShow>(*request), c.show);
    if (c.link) {
      EXPECT_EQ(std::get<InstanceUrl>(*request).link, *c.link);
    }
  }
}

TEST(InstanceLock, HoldsTheTokenTrimmed) {
  const struct {
    std::string text;
    std::optional<std::string> token;
  } cases[] = {
      {kToken, kToken},
      {"  " + kToken + "\n", kToken},
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_instance_lock(c.text), c.token);
  }
}

TEST(InstanceToken, IsThirtyTwoLowerHexAndFresh) {
  const std::string a = new_instance_token();
  const std::string b = new_instance_token();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// A plain client of "instance.sock" in `folder` (the folder's path must fit a socket address).
UniqueFd connect_to(const std::filesystem::path& folder) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / kInstanceSocketFileName).string();
  EXPECT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  return fd;
}

// Everything the server sent until it closed (or 10 s passed).
std::string read_reply(int fd) {
  std::string reply;
  char buffer[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  return reply;
}

// What one listener acted on: its shared state, the worker's end of the command channel and the
// repaints it asked for. While `failing_repaints` is above 0, a repaint throws std::bad_alloc
// instead (and counts it down). `window_open` is the first instance's window (open unless a test
// says otherwise).
struct Targets {
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::shared_ptr<std::atomic<bool>> window_open = std::make_shared<std::atomic<bool>>(true);
  CommandSender sender;
  CommandReceiver receiver;
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> failing_repaints = std::make_shared<std::atomic<int>>(0);

  Targets() : Targets(make_command_channel()) {}
  bool show_requested() const { return shared->lock()->show_requested; }
  std::optional<std::string> link() {
    const auto polled = receiver.try_receive();
    if (polled.kind != CommandReceiver::Polled::Kind::Command) return std::nullopt;
    if (!polled.command->is<WorkerCommand::HandleAuthCallback>()) return "(another command)";
    return std::get<WorkerCommand::HandleAuthCallback>(polled.command->value).link;
  }

 private:
  explicit Targets(std::pair<CommandSender, CommandReceiver> channel)
      : sender(std::move(channel.first)), receiver(std::move(channel.second)) {}
};

// A first instance's listener in `folder`, served on a thread of its own until dropped.
class RunningListener {
 public:
  RunningListener(const std::filesystem::path& folder, std::string token, Targets& targets,
                  InstanceServer::Limits limits = {})
      : RunningListener(listen_for_instances(folder), std::move(token), targets, limits) {}
  RunningListener(std::expected<UniqueFd, std::error_code> socket, std::string token, Targets& targets,
                  InstanceServer::Limits limits) {
    if (!socket) {
      ADD_FAILURE() << "no listener: " << socket.error().message();
      return;
    }
    const auto counter = targets.repaints;
    const auto failing = targets.failing_repaints;
    server_.emplace(std::move(*socket), std::move(token), targets.shared, targets.sender, RepaintNotifier([=] {
                      if (failing->fetch_sub(1) > 0) throw std::bad_alloc();
                      ++*counter;
                    }),
                    targets.window_open, limits);
    thread_ = std::thread([this] {
      while (!stop_) server_->serve_once(20ms);
    });
  }
  RunningListener(const RunningListener&) = delete;
  RunningListener& operator=(const RunningListener&) = delete;
  ~RunningListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::optional<InstanceServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(InstanceListener, ServesOrRefusesOnRealSockets) {
  enum class Client { Send, Silent, Trickle };
  struct Case {
    const char* name;
    std::string bytes;
    Client client;
    bool answered;
    std::optional<std::string> link;
    bool other_owner = false;  // the listener serves another user only
  };
  const std::string rest4095(4095, 'y');
  const Case cases[] = {
      {"show", kToken + " show\n", Client::Send, true, std::nullopt},
      {"show with CRLF", kToken + " show\r\n", Client::Send, true, std::nullopt},
      {"show with U+00A0 at the end", kToken + " show\xC2\xA0\n", Client::Send, true, std::nullopt},
      {"url", kToken + " url vestrel://x y\n", Client::Send, true, "vestrel://x y"},
      {"url with U+3000 at the end", kToken + " url vestrel://x\xE3\x80\x80\n", Client::Send, true, "vestrel://x"},
      {"4,095-byte rest", kToken + " url " + rest4095 + "\n", Client::Send, true, rest4095},
      {"4,096-byte rest", kToken + " url " + rest4095 + "y\n", Client::Send, false, std::nullopt},
      {"url that is not UTF-8", kToken + " url vestrel://\xC3\x28\n", Client::Send, false, std::nullopt},
      {"show then a byte that is not UTF-8", kToken + " show \xFF\n", Client::Send, false, std::nullopt},
      {"wrong token", "00000000000000000000000000000000 show\n", Client::Send, false, std::nullopt},
      {"token alone", kToken + "\n", Client::Send, false, std::nullopt},
      {"url with nothing after it", kToken + " url\n", Client::Send, false, std::nullopt},
      {"two blanks", kToken + "  show\n", Client::Send, false, std::nullopt},
      {"no line end", kToken + " show", Client::Send, false, std::nullopt},
      {"silent client", "", Client::Silent, false, std::nullopt},
      {"trickled endless line", "", Client::Trickle, false, std::nullopt},
      {"a peer of another user", kToken + " show\n", Client::Send, false, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    Targets targets;
    InstanceServer::Limits limits;
    limits.budget = 300ms;
    if (c.other_owner) limits.owner = ::geteuid() + 1;
    RunningListener listener(dir.path(), kToken, targets, limits);

    const UniqueFd client = connect_to(dir.path());
    std::atomic<bool> closed{false};
    std::thread trickler;
    if (c.client == Client::Send) {
      const ssize_t sent = ::send(client.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      // Another user's connection is closed unread as soon as it is accepted, which may be before
      // the line is sent.
      if (!c.other_owner) {
        ASSERT_EQ(sent, static_cast<ssize_t>(c.bytes.size()));
      }
      if (c.bytes.back() != '\n') ::shutdown(client.get(), SHUT_WR);
    } else if (c.client == Client::Trickle) {
      trickler = std::thread([&] {
        const std::string piece(64, 'z');
        while (!closed) {
          if (::send(client.get(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
          std::this_thread::sleep_for(5ms);
        }
      });
    }
    const std::string reply = read_reply(client.get());
    closed = true;
    if (trickler.joinable()) trickler.join();

    EXPECT_EQ(reply, c.answered ? "ok\n" : "");
    EXPECT_EQ(targets.show_requested(), c.answered);
    EXPECT_EQ(targets.repaints->load(), c.answered ? 1 : 0);
    EXPECT_EQ(targets.link(), c.link);
  }
}

TEST(InstanceHandOver, SecondStartReachesTheFirstOrSaysWhyNot) {
  test_support::TempDir dir;
  Targets targets;
  EXPECT_EQ(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms), std::unexpected(HandOverError::NotListening));

  const std::string token = new_instance_token();
  ASSERT_TRUE(write_instance_lock(dir.path(), token));
  struct stat info {};
  ASSERT_EQ(::stat((dir / kInstanceLockFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(test_support::read_file_text(dir / kInstanceLockFileName), token);
  {
    RunningListener listener(dir.path(), token, targets);
    EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::nullopt));
    EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::string("VESTREL://Callback#x")));
    EXPECT_TRUE(targets.show_requested());
    EXPECT_EQ(targets.link(), "VESTREL://Callback#x");

    // The listener must run as this user: a client expecting another one sends nothing.
    targets.shared->lock()->show_requested = false;
    EXPECT_EQ(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms, ::geteuid() + 1),
              std::unexpected(HandOverError::OtherUser));
    // A token the listener does not know is met with silence, and the client says so.
    ASSERT_TRUE(write_instance_lock(dir.path(), new_instance_token()));
    EXPECT_EQ(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms), std::unexpected(HandOverError::NoAnswer));
    std::filesystem::remove(dir / kInstanceLockFileName);
    EXPECT_EQ(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms), std::unexpected(HandOverError::NoToken));
    EXPECT_FALSE(targets.show_requested());
  }
  // The listener is gone; its socket file stays behind and nobody answers there.
  ASSERT_TRUE(write_instance_lock(dir.path(), token));
  EXPECT_EQ(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms), std::unexpected(HandOverError::NotListening));
}

// A request that comes while the first instance is still making its window is acted on at once
// and answered "ok" only once the window exists. A first instance that ends without a window, or
// whose window takes longer than the wait, leaves the second start without "ok": it reports it.
TEST(InstanceHandOver, OkWaitsForTheWindow) {
  enum class Then { WindowMade, StartFails, WindowTooLate };
  for (const Then then : {Then::WindowMade, Then::StartFails, Then::WindowTooLate}) {
    SCOPED_TRACE(static_cast<int>(then));
    test_support::TempDir dir;
    Targets targets;
    targets.window_open->store(false);
    InstanceServer::Limits limits;
    if (then == Then::WindowTooLate) limits.answer_wait = 1s;
    const std::string token = new_instance_token();
    ASSERT_TRUE(write_instance_lock(dir.path(), token));
    auto listener = std::make_unique<RunningListener>(dir.path(), token, targets, limits);
    auto handed = std::async(std::launch::async, [&] {
      return hand_over_to_running_instance(dir.path(), std::string("vestrel://early"), 0ms);
    });
    for (int i = 0; i < 1000 && !targets.show_requested(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(targets.show_requested());
    EXPECT_EQ(targets.link(), "vestrel://early");
    EXPECT_EQ(handed.wait_for(300ms), std::future_status::timeout) << "answered before the window exists";

    if (then == Then::WindowMade) targets.window_open->store(true);
    if (then == Then::StartFails) listener.reset();
    ASSERT_EQ(handed.wait_for(20s), std::future_status::ready);
    const auto expected =
        then == Then::WindowMade ? std::expected<void, HandOverError>{} : std::unexpected(HandOverError::NoAnswer);
    EXPECT_EQ(handed.get(), expected);
  }
}

// Idle connections, more of them than the listener keeps open, must not keep a real request
// from being answered within the second start's budget.
TEST(InstanceHandOver, IdleConnectionsDoNotHoldARequestBack) {
  test_support::TempDir dir;
  Targets targets;
  const std::string token = new_instance_token();
  ASSERT_TRUE(write_instance_lock(dir.path(), token));
  RunningListener listener(dir.path(), token, targets);
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 64; ++i) idle.push_back(connect_to(dir.path()));
  EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::string("vestrel://after-the-crowd"), 0ms));
  EXPECT_EQ(targets.link(), "vestrel://after-the-crowd");
}

// A folder path too long for a socket address still gets its listener and its hand-over.
TEST(InstanceHandOver, WorksInAFolderWithALongPath) {
  test_support::TempDir dir;
  const auto folder = dir / std::string(60, 'a') / std::string(60, 'b');
  std::filesystem::create_directories(folder);
  ASSERT_GE((folder / kInstanceSocketFileName).string().size(), sizeof(sockaddr_un::sun_path));
  Targets targets;
  const std::string token = new_instance_token();
  ASSERT_TRUE(write_instance_lock(folder, token));
  RunningListener listener(folder, token, targets);
  EXPECT_TRUE(hand_over_to_running_instance(folder, std::nullopt, 0ms));
  EXPECT_TRUE(targets.show_requested());
}

TEST(InstanceFlock, OnlyOneHolderPerDataFolder) {
  test_support::TempDir dir;
  auto first = take_instance_flock(dir.path());
  ASSERT_EQ(first.state, InstanceFlock::State::Taken);
  EXPECT_EQ(take_instance_flock(dir.path()).state, InstanceFlock::State::HeldElsewhere);
  first.fd = UniqueFd();
  EXPECT_EQ(take_instance_flock(dir.path()).state, InstanceFlock::State::Taken);
  EXPECT_EQ(take_instance_flock(dir / "missing").state, InstanceFlock::State::Unavailable);
}

// What an ended instance left behind, or anything else listening at the name, is no running
// instance: without a flock holder the start is the first, and its own listener takes the name.
TEST(InstanceFlock, AStaleLockWithoutAHolderMakesTheFirstInstance) {
  test_support::TempDir dir;
  Targets stale_targets;
  const std::string stale_token = new_instance_token();
  ASSERT_TRUE(write_instance_lock(dir.path(), stale_token));
  RunningListener stale(dir.path(), stale_token, stale_targets);

  const auto flock = take_instance_flock(dir.path());
  ASSERT_EQ(flock.state, InstanceFlock::State::Taken);
  Targets targets;
  const std::string token = new_instance_token();
  ASSERT_TRUE(write_instance_lock(dir.path(), token));
  RunningListener listener(dir.path(), token, targets);
  EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms));
  EXPECT_TRUE(targets.show_requested());
  EXPECT_FALSE(stale_targets.show_requested());
}

// A request the listener cannot handle (here a repaint that runs out of memory) ends that
// connection unanswered; the listener goes on and answers the next one.
TEST(InstanceListener, ARequestThatFailsEndsOnlyItsOwnConnection) {
  test_support::TempDir dir;
  Targets targets;
  *targets.failing_repaints = 1;
  InstanceServer::Limits limits;
  limits.budget = 300ms;
  RunningListener listener(dir.path(), kToken, targets, limits);
  for (const std::string expected : {"", "ok\n"}) {
    const UniqueFd client = connect_to(dir.path());
    const std::string line = kToken + " show\n";
    ASSERT_EQ(::send(client.get(), line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(read_reply(client.get()), expected);
  }
  EXPECT_EQ(targets.repaints->load(), 1);
}

// What may sit in the data folder at the names of the instance files, and what a first instance's
// steps make of it: the flock, "instance.lock", the listener, then a second start's hand-over.
// Nothing the user put there is removed or followed; only an earlier instance's socket is replaced.
TEST(InstanceFiles, EachStepCopesWithWhatSitsAtItsName) {
  enum class Kind { Folder, File, Fifo, LinkToVictim, Socket };
  struct Case {
    const char* what;
    std::string_view at;
    Kind kind;
    std::optional<std::errc> flock_error;   // none: the flock is taken
    std::optional<std::errc> listen_error;  // none: listening, and a second start is served
  };
  const std::string_view tmp = "instance.tmp";  // the fixed temporary name of the files' earlier writer
  const auto none = std::nullopt;
  const Case cases[] = {
      {"nothing planted", "unrelated", Kind::File, none, none},
      {"a folder at the socket", kInstanceSocketFileName, Kind::Folder, none, std::errc::is_a_directory},
      {"a file at the socket", kInstanceSocketFileName, Kind::File, none, std::errc::file_exists},
      {"a link at the socket", kInstanceSocketFileName, Kind::LinkToVictim, none, std::errc::file_exists},
      {"an earlier instance's socket", kInstanceSocketFileName, Kind::Socket, none, none},
      {"a folder at the flock file", kInstanceFlockFileName, Kind::Folder, std::errc::is_a_directory, none},
      {"a folder at instance.tmp", tmp, Kind::Folder, none, none},
      {"a link at instance.tmp", tmp, Kind::LinkToVictim, none, none},
      {"a FIFO at instance.tmp", tmp, Kind::Fifo, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const auto planted = dir / c.at;
    test_support::write_file_text(dir / "victim", "precious");
    switch (c.kind) {
      case Kind::Folder: std::filesystem::create_directory(planted); break;
      case Kind::File: test_support::write_file_text(planted, "the user's"); break;
      case Kind::Fifo: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
      case Kind::LinkToVictim: std::filesystem::create_symlink(dir / "victim", planted); break;
      case Kind::Socket: ASSERT_TRUE(listen_for_instances(dir.path())); break;  // closed again: a stale socket
    }
    const auto still_planted = [&] {
      const auto status = std::filesystem::symlink_status(planted);
      switch (c.kind) {
        case Kind::Folder: return std::filesystem::is_directory(status);
        case Kind::File: return test_support::read_file_text(planted) == "the user's";
        case Kind::Fifo: return std::filesystem::is_fifo(status);
        case Kind::LinkToVictim: return std::filesystem::is_symlink(status);
        case Kind::Socket: return std::filesystem::is_socket(status);
      }
      return false;
    };

    const auto flock = take_instance_flock(dir.path());
    EXPECT_EQ(flock.state, c.flock_error ? InstanceFlock::State::Unavailable : InstanceFlock::State::Taken);
    if (c.flock_error) {
      EXPECT_EQ(flock.error, *c.flock_error);
    }
    if (!c.flock_error) {
      const std::string token = new_instance_token();
      EXPECT_TRUE(write_instance_lock(dir.path(), token));
      EXPECT_EQ(test_support::read_file_text(dir / kInstanceLockFileName), token);
      auto socket = listen_for_instances(dir.path());
      EXPECT_EQ(socket.has_value(), !c.listen_error);
      if (c.listen_error && !socket) {
        EXPECT_EQ(socket.error(), *c.listen_error);
      }
      if (socket) {
        Targets targets;
        RunningListener listener(std::move(socket), token, targets, {});
        EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::nullopt, 0ms));
        EXPECT_TRUE(targets.show_requested());
      }
    }
    EXPECT_TRUE(still_planted());
    EXPECT_EQ(test_support::read_file_text(dir / "victim"), "precious");
  }
}

}  // namespace
}  // namespace vestrel
