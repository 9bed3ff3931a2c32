#include "app/startup/instance_ipc.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "core/store/write_file_atomic.hpp"

namespace vestrel {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Reads up to the first "\n" within the deadline and the byte limit; none on time-out, error,
// end of stream before a line end, or an over-long line.
std::optional<std::string> read_line(int fd, Clock::time_point deadline, std::size_t limit) {
  std::string line;
  std::array<char, 512> buffer{};
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int wait = remaining_ms(deadline);
    if (wait == 0) return std::nullopt;
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const std::size_t room = limit - line.size();
    const ssize_t got = ::recv(fd, buffer.data(), std::min(buffer.size(), room + 1), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    const auto end = chunk.find('\n');
    if (end != std::string_view::npos) {
      if (line.size() + end > limit) return std::nullopt;
      line.append(chunk.substr(0, end));
      return line;
    }
    if (line.size() + chunk.size() > limit) return std::nullopt;
    line.append(chunk);
  }
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    pollfd p{fd, POLLOUT, 0};
    const int wait = remaining_ms(deadline);
    if (wait == 0) return false;
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Connects to 127.0.0.1:port within `timeout`; the socket stays non-blocking.
std::optional<UniqueFd> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::nullopt;
  const sockaddr_in address = loopback(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (errno != EINPROGRESS) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p{fd.get(), POLLOUT, 0};
    const int wait = remaining_ms(deadline);
    if (wait == 0) return std::nullopt;
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    break;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
  return fd;
}

}  // namespace

std::string new_instance_token() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), 32);
}

void write_instance_lock(const std::filesystem::path& data_folder, std::uint16_t port, std::string_view token) {
  std::string text = std::to_string(port);
  text += ' ';
  text += token;
  (void)write_file_atomic(data_folder / kInstanceLockFileName, text);
}

std::optional<UniqueFd> take_instance_flock(const std::filesystem::path& data_folder) {
  const auto path = data_folder / "instance.lock.flock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::nullopt;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<InstanceListener> listen_for_instances() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  const sockaddr_in address = loopback(0);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  if (::listen(fd.get(), 16) != 0) return std::nullopt;
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) return std::nullopt;
  return InstanceListener{std::move(fd), ntohs(bound.sin_port)};
}

bool hand_over_to_running_instance(const std::filesystem::path& data_folder, const std::optional<std::string>& link) {
  const auto text = read_whole_file(data_folder / kInstanceLockFileName);
  if (!text) return false;
  const auto address = parse_instance_lock(*text);
  if (!address) return false;
  auto connection = connect_loopback(address->port, std::chrono::milliseconds(400));
  if (!connection) return false;
  std::string line = address->token;
  if (link) {
    line += " url ";
    line += *link;
  } else {
    line += " show";
  }
  line += '\n';
  const auto deadline = Clock::now() + kInstanceConnectionBudget;
  if (!send_all(connection->get(), line, deadline)) return false;
  const auto reply = read_line(connection->get(), deadline, kInstanceLineLimit);
  return reply && trim_blanks(*reply) == "ok";
}

void serve_instance_connection(UniqueFd connection, std::string_view token, SharedUi& shared,
                               const CommandSender& commands, const RepaintNotifier& repaint,
                               std::chrono::milliseconds budget) {
  const auto deadline = Clock::now() + budget;
  const auto line = read_line(connection.get(), deadline, kInstanceLineLimit);
  if (!line) return;
  const auto request = parse_instance_request(*line, token);
  if (!request) return;
  {
    auto state = shared.lock();
    state->show_requested = true;
  }
  if (const auto* url = std::get_if<InstanceUrl>(&*request)) {
    commands.send(WorkerCommand{WorkerCommand::HandleAuthCallback{url->link}});
  }
  repaint.notify();
  (void)send_all(connection.get(), "ok\n", Clock::now() + budget);
}

void instance_ipc_listener(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                           RepaintNotifier repaint) {
  for (;;) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno != EINTR && errno != ECONNABORTED) ::usleep(10'000);  // a persistent error must not spin
      continue;
    }
    serve_instance_connection(UniqueFd(fd), token, *shared, commands, repaint);
  }
}

}  // namespace vestrel
