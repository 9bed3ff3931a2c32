#include "app/startup/instance_ipc.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/command_channel.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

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

TEST(InstanceLock, ParsesPortAndToken) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
    std::string token;
  };
  const Case cases[] = {
      {"4242 " + kToken, 4242, kToken},
      {"  4242 " + kToken + "\n", 4242, kToken},
      {"+80 abc def", 80, "abc def"},
      {"65535 t", 65535, "t"},
      {"65536 t", std::nullopt, ""},
      {"-1 t", std::nullopt, ""},
      {"4242", std::nullopt, ""},
      {"42a t", std::nullopt, ""},
      {"+ t", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_instance_lock(c.text);
    ASSERT_EQ(parsed.has_value(), c.port.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->port, *c.port);
    EXPECT_EQ(parsed->token, c.token);
  }
}

TEST(InstanceToken, IsThirtyTwoLowerHexAndFresh) {
  const std::string a = new_instance_token();
  const std::string b = new_instance_token();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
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

TEST(InstanceListener, ServesOrRefusesOnRealSockets) {
  enum class Client { Send, Silent, Trickle };
  struct Case {
    const char* name;
    std::string bytes;
    Client client;
    bool answered;
    std::optional<std::string> link;
  };
  const std::string rest4095(4095, 'y');
  const Case cases[] = {
      {"show", kToken + " show\n", Client::Send, true, std::nullopt},
      {"show with CRLF", kToken + " show\r\n", Client::Send, true, std::nullopt},
      {"url", kToken + " url vestrel://x y\n", Client::Send, true, "vestrel://x y"},
      {"4,095-byte rest", kToken + " url " + rest4095 + "\n", Client::Send, true, rest4095},
      {"4,096-byte rest", kToken + " url " + rest4095 + "y\n", Client::Send, false, std::nullopt},
      {"wrong token", "00000000000000000000000000000000 show\n", Client::Send, false, std::nullopt},
      {"token alone", kToken + "\n", Client::Send, false, std::nullopt},
      {"url with nothing after it", kToken + " url\n", Client::Send, false, std::nullopt},
      {"two blanks", kToken + "  show\n", Client::Send, false, std::nullopt},
      {"no line end", kToken + " show", Client::Send, false, std::nullopt},
      {"silent client", "", Client::Silent, false, std::nullopt},
      {"trickled endless line", "", Client::Trickle, false, std::nullopt},
  };
  auto listener = listen_for_instances();
  ASSERT_TRUE(listener);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = std::make_shared<SharedUi>();
    auto [sender, receiver] = make_command_channel();
    std::atomic<int> repaints{0};
    const RepaintNotifier repaint([&repaints] { ++repaints; });

    const int client = connect_to(listener->port);
    UniqueFd accepted(::accept4(listener->socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    ASSERT_TRUE(accepted.valid());
    std::atomic<bool> served{false};
    std::thread server([&, fd = std::move(accepted)]() mutable {
      serve_instance_connection(std::move(fd), kToken, *shared, sender, repaint, std::chrono::milliseconds(300));
      served = true;
    });
    std::thread trickler;
    if (c.client == Client::Send) {
      // Loopback TCP takes these few kilobytes at once.
      ASSERT_EQ(::send(client, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
      if (c.bytes.back() != '\n') ::shutdown(client, SHUT_WR);
    } else if (c.client == Client::Trickle) {
      trickler = std::thread([&] {
        const std::string piece(64, 'z');
        while (!served) {
          if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
    const std::string reply = read_reply(client);
    server.join();
    if (trickler.joinable()) trickler.join();
    ::close(client);

    EXPECT_EQ(reply, c.answered ? "ok\n" : "");
    EXPECT_EQ(shared->lock()->show_requested, c.answered);
    EXPECT_EQ(repaints.load(), c.answered ? 1 : 0);
    const auto polled = receiver.try_receive();
    if (c.link) {
      ASSERT_EQ(polled.kind, CommandReceiver::Polled::Kind::Command);
      ASSERT_TRUE(polled.command->is<WorkerCommand::HandleAuthCallback>());
      EXPECT_EQ(std::get<WorkerCommand::HandleAuthCallback>(polled.command->value).link, *c.link);
    } else {
      EXPECT_NE(polled.kind, CommandReceiver::Polled::Kind::Command);
    }
  }
}

TEST(InstanceHandOver, SecondStartReachesTheFirstAndFailsQuietlyOtherwise) {
  test_support::TempDir dir;
  auto shared = std::make_shared<SharedUi>();
  auto [sender, receiver] = make_command_channel();
  EXPECT_FALSE(hand_over_to_running_instance(dir.path(), std::nullopt)) << "no lock file";

  auto listener = listen_for_instances();
  ASSERT_TRUE(listener);
  const std::string token = new_instance_token();
  write_instance_lock(dir.path(), listener->port, token);
  struct stat info{};
  ASSERT_EQ(::stat((dir.path() / kInstanceLockFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::thread server([&] {
    for (int i = 0; i < 2; ++i) {
      UniqueFd fd(::accept4(listener->socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      serve_instance_connection(std::move(fd), token, *shared, sender, RepaintNotifier{});
    }
  });
  EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::nullopt));
  EXPECT_TRUE(hand_over_to_running_instance(dir.path(), std::string("VESTREL://Callback#x")));
  server.join();
  EXPECT_TRUE(shared->lock()->show_requested);
  const auto polled = receiver.try_receive();
  ASSERT_EQ(polled.kind, CommandReceiver::Polled::Kind::Command);
  EXPECT_EQ(std::get<WorkerCommand::HandleAuthCallback>(polled.command->value).link, "VESTREL://Callback#x");

  // A stale file (nobody listens at its port any more) means no hand-over.
  const std::uint16_t stale = listener->port;
  listener.reset();
  write_instance_lock(dir.path(), stale, token);
  EXPECT_FALSE(hand_over_to_running_instance(dir.path(), std::nullopt));
}

TEST(InstanceFlock, OnlyOneHolderPerDataFolder) {
  test_support::TempDir dir;
  auto first = take_instance_flock(dir.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(take_instance_flock(dir.path()));
  first.reset();
  EXPECT_TRUE(take_instance_flock(dir.path()));
}

}  // namespace
}  // namespace vestrel
