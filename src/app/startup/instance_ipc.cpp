#include "app/startup/instance_ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>

namespace vestrel {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 3'600'000 ? 3'600'000 : static_cast<int>(left);
}

// Reads up to the next "\n" within the deadline and the byte limit; none on time-out, error,
// end of stream before a line end, or an over-long line. Bytes read past the line end stay in
// `pending` for the next call.
std::optional<std::string> read_line(int fd, std::string& pending, Clock::time_point deadline, std::size_t limit) {
  std::array<char, 512> buffer{};
  for (;;) {
    const auto end = pending.find('\n');
    if (end != std::string::npos) {
      if (end > limit) return std::nullopt;
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (pending.size() > limit) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int wait = remaining_ms(deadline);
    if (wait == 0) return std::nullopt;
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return std::nullopt;
    pending.append(buffer.data(), static_cast<std::size_t>(got));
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
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The address of "instance.sock" in `folder`. sun_path holds 107 bytes and a path; a longer
// folder is reached through its descriptor under /proc/self/fd, kept open in `folder_fd` while
// the address is in use.
struct SocketAddress {
  sockaddr_un address{};
  UniqueFd folder_fd;
};

std::optional<SocketAddress> socket_address(const std::filesystem::path& folder) {
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  std::string path = (folder / kInstanceSocketFileName).string();
  if (path.size() >= sizeof result.address.sun_path) {
    result.folder_fd = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder_fd.valid()) return std::nullopt;
    path = "/proc/self/fd/" + std::to_string(result.folder_fd.get()) + "/" + std::string(kInstanceSocketFileName);
  }
  if (path.size() >= sizeof result.address.sun_path) return std::nullopt;
  std::memcpy(result.address.sun_path, path.data(), path.size());
  return result;
}

const sockaddr* as_sockaddr(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(&address.address);
}

// The user the process at the other end of a Unix socket ran as when it connected (or listened).
std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

// Connects to the listener in `folder` and checks that it runs as `owner`.
std::expected<UniqueFd, HandOverError> connect_to_instance(const std::filesystem::path& folder, uid_t owner,
                                                           Clock::time_point deadline) {
  const auto address = socket_address(folder);
  if (!address) return std::unexpected(HandOverError::NotListening);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected(HandOverError::NotListening);
  if (::connect(fd.get(), as_sockaddr(*address), sizeof address->address) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(HandOverError::NotListening);
    for (;;) {
      pollfd p{fd.get(), POLLOUT, 0};
      const int ready = ::poll(&p, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::unexpected(HandOverError::NotListening);
      break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      return std::unexpected(HandOverError::NotListening);
    }
  }
  if (peer_user(fd.get()) != owner) return std::unexpected(HandOverError::OtherUser);
  return fd;
}

std::expected<void, HandOverError> hand_over_once(const std::filesystem::path& folder,
                                                  const std::optional<std::string>& link, uid_t owner) {
  const auto deadline = Clock::now() + kInstanceConnectionBudget;
  auto connection = connect_to_instance(folder, owner, deadline);
  if (!connection) return std::unexpected(connection.error());
  // Read only now: a listener that accepted the connection wrote its token before it listened.
  const auto text = read_small_file(folder / kInstanceLockFileName, kInstanceLockFileLimit);
  if (!text) return std::unexpected(HandOverError::NoToken);
  const auto token = parse_instance_lock(*text);
  if (!token) return std::unexpected(HandOverError::NoToken);
  std::string line = *token;
  if (link) {
    line += " url ";
    line += *link;
  } else {
    line += " show";
  }
  line += '\n';
  if (!send_all(connection->get(), line, deadline)) return std::unexpected(HandOverError::NoAnswer);
  std::string pending;
  auto reply = read_line(connection->get(), pending, deadline, kInstanceLineLimit);
  // A first instance still making its window says so at once, and answers once the window exists.
  if (reply && trim_blanks(*reply) == "wait") {
    reply = read_line(connection->get(), pending, Clock::now() + kInstanceAnswerPatience, kInstanceLineLimit);
  }
  if (!reply || trim_blanks(*reply) != "ok") return std::unexpected(HandOverError::NoAnswer);
  return {};
}

}  // namespace

std::string new_instance_token() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), 32);
}

std::expected<void, std::error_code> write_instance_lock(const std::filesystem::path& data_folder,
                                                         std::string_view token) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size());
  return write_file_through_fresh_tmp(data_folder / kInstanceLockFileName, bytes, 0600);
}

InstanceFlock take_instance_flock(const std::filesystem::path& data_folder) {
  const auto path = data_folder / kInstanceFlockFileName;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.valid()) return {InstanceFlock::State::Unavailable, {}, last_system_error()};
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return {InstanceFlock::State::Taken, std::move(fd), {}};
    if (errno == EWOULDBLOCK) return {InstanceFlock::State::HeldElsewhere, {}, {}};
    if (errno != EINTR) return {InstanceFlock::State::Unavailable, {}, last_system_error()};
  }
}

std::expected<UniqueFd, std::error_code> listen_for_instances(const std::filesystem::path& data_folder) {
  const auto address = socket_address(data_folder);
  if (!address) return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  // Only a socket is an earlier instance's: a folder or file at the name is the user's.
  const auto path = data_folder / kInstanceSocketFileName;
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISSOCK(existing.st_mode)) return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_system_error());
  } else if (errno != ENOENT) {
    return std::unexpected(last_system_error());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected(last_system_error());
  if (::bind(fd.get(), as_sockaddr(*address), sizeof address->address) != 0 || ::listen(fd.get(), 64) != 0) {
    return std::unexpected(last_system_error());
  }
  return fd;
}

std::string_view hand_over_error_text(HandOverError error) {
  switch (error) {
    case HandOverError::NotListening: return "ninguém escuta em \"instance.sock\"";
    case HandOverError::OtherUser: return "\"instance.sock\" é de outro usuário";
    case HandOverError::NoToken: return "\"instance.lock\" ilegível";
    case HandOverError::NoAnswer: return "sem resposta \"ok\"";
  }
  return "?";
}

std::expected<void, HandOverError> hand_over_to_running_instance(const std::filesystem::path& data_folder,
                                                                 const std::optional<std::string>& link,
                                                                 std::chrono::milliseconds patience, uid_t owner) {
  const auto give_up = Clock::now() + patience;
  for (;;) {
    auto handed = hand_over_once(data_folder, link, owner);
    if (handed || Clock::now() >= give_up) return handed;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

InstanceServer::InstanceServer(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                               RepaintNotifier repaint, WindowOpenFlag window_open, Limits limits)
    : listener_(std::move(listener)),
      token_(std::move(token)),
      shared_(std::move(shared)),
      commands_(std::move(commands)),
      repaint_(std::move(repaint)),
      window_open_(std::move(window_open)),
      limits_(limits) {}

void InstanceServer::serve_once(std::chrono::milliseconds wait) {
  settle_waiting(Clock::now());
  auto wake = Clock::now() + wait;
  for (const Connection& connection : open_) wake = std::min(wake, connection.deadline);
  // The window's coming is not signalled: while a request waits for it, the flag is looked at
  // often.
  if (!waiting_.empty()) wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
  std::vector<pollfd> polled;
  polled.reserve(open_.size() + 1);
  for (const Connection& connection : open_) polled.push_back({connection.fd.get(), POLLIN, 0});
  polled.push_back({listener_.get(), POLLIN, 0});
  if (::poll(polled.data(), polled.size(), remaining_ms(wake)) < 0) return;  // EINTR: the caller calls again

  const auto now = Clock::now();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    const bool done = (polled[i].revents != 0 && read_or_drop(open_[i], now)) || open_[i].deadline <= now;
    if (!done) {
      if (kept != i) open_[kept] = std::move(open_[i]);
      ++kept;
    }
  }
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(kept), open_.end());
  if (polled.back().revents != 0) accept_new(now);
  settle_waiting(Clock::now());
}

void InstanceServer::settle_waiting(Clock::time_point now) {
  if (waiting_.empty()) return;
  if (window_open_->load(std::memory_order_acquire)) {
    // Three bytes into an empty socket buffer; a peer that already left is ignored.
    for (const Connection& connection : waiting_)
      (void)::send(connection.fd.get(), "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    waiting_.clear();
    return;
  }
  // Closed unanswered: the second start reports that nothing opened.
  std::erase_if(waiting_, [now](const Connection& connection) { return connection.deadline <= now; });
}

void InstanceServer::answer_or_wait(UniqueFd fd, Clock::time_point now) {
  if (window_open_->load(std::memory_order_acquire)) {
    (void)::send(fd.get(), "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    return;
  }
  // The second start then waits longer than for a first instance that does not answer at all.
  (void)::send(fd.get(), "wait\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
  // When all places are taken, the request that waited longest is closed unanswered.
  if (!waiting_.empty() && waiting_.size() >= limits_.connections) waiting_.erase(waiting_.begin());
  waiting_.push_back({std::move(fd), now + limits_.answer_wait, {}});
}

void InstanceServer::accept_new(Clock::time_point now) {
  // A bounded round, so that a flood of connections cannot keep the open ones from being read.
  for (std::size_t round = 0; round < limits_.connections; ++round) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ::usleep(10'000);  // out of descriptors: do not spin
      return;
    }
    if (peer_user(fd.get()) != limits_.owner) continue;  // another user's: closed unread
    // When all places are taken, the oldest connection makes room.
    if (!open_.empty() && open_.size() >= limits_.connections) open_.erase(open_.begin());
    open_.push_back({std::move(fd), now + limits_.budget, {}});
  }
}

bool InstanceServer::read_or_drop(Connection& connection, Clock::time_point now) {
  try {
    return read_from(connection, now);
  } catch (const std::exception&) {
    return true;  // the client hears nothing and reports it; the other connections go on
  }
}

bool InstanceServer::read_from(Connection& connection, Clock::time_point now) {
  std::array<char, 512> buffer{};
  for (;;) {
    const ssize_t got = ::recv(connection.fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) return true;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    const auto end = chunk.find('\n');
    const std::size_t taken = end == std::string_view::npos ? chunk.size() : end;
    if (connection.line.size() + taken > kInstanceLineLimit) return true;
    connection.line.append(chunk.substr(0, taken));
    if (end != std::string_view::npos) {
      if (act_on(connection.line)) answer_or_wait(std::move(connection.fd), now);
      return true;
    }
  }
}

bool InstanceServer::act_on(std::string_view line) {
  const auto request = parse_instance_request(line, token_);
  if (!request) return false;
  {
    auto state = shared_->lock();
    state->show_requested = true;
  }
  if (const auto* url = std::get_if<InstanceUrl>(&*request)) {
    commands_.send(WorkerCommand{WorkerCommand::HandleAuthCallback{url->link}});
  }
  repaint_.notify();
  return true;
}

void instance_ipc_listener(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                           RepaintNotifier repaint, WindowOpenFlag window_open) {
  std::optional<InstanceServer> server;
  try {
    server.emplace(std::move(listener), std::move(token), std::move(shared), std::move(commands), std::move(repaint),
                   std::move(window_open), InstanceServer::Limits{});
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "não foi possível atender a outras inicializações do Vestrel (%s); esta janela segue sem "
                 "atendê-las\n",
                 e.what());
    return;
  }
  for (;;) {
    try {
      server->serve_once(std::chrono::hours(1));
    } catch (...) {
      // A round that could not get its memory (a connection it accepted is closed): the listener
      // stays and serves the next round.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

bool start_instance_listener(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                             RepaintNotifier repaint, WindowOpenFlag window_open) {
  try {
    std::thread([socket = std::move(listener), token = std::move(token), shared = std::move(shared),
                 commands = std::move(commands), repaint = std::move(repaint),
                 window_open = std::move(window_open)]() mutable {
      pthread_setname_np(pthread_self(), "vestrel-instance");
      instance_ipc_listener(std::move(socket), std::move(token), std::move(shared), std::move(commands),
                            std::move(repaint), std::move(window_open));
    }).detach();
  } catch (const std::exception&) {  // no thread (std::system_error) or no memory for it
    return false;
  }
  return true;
}

}  // namespace vestrel
