/*
 * Serves canned HTTP replies on a loopback port the system picks, one connection at a time, on a
 * background thread. set and hits share replies_ and hits_ with that thread under mutex_. The
 * destructor wakes the thread through a pipe and joins it before closing any descriptor.
 */
#include "support/file_server/file_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vestrel::test_support {
namespace {

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE; any failure just ends the
    // send.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

FileServer::FileServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("file server: no socket");
  sockaddr_in address{};
  // sin_port stays 0 from the zeroing, so bind takes a free port and getsockname reads back which
  // one.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("file server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FileServer::~FileServer() {
  const char byte = 0;
  (void)!::write(wake_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string FileServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FileServer::set(const std::string& path, FileReply reply) {
  std::lock_guard hold(mutex_);
  replies_[path] = std::move(reply);
}

int FileServer::hits(const std::string& path) {
  std::lock_guard hold(mutex_);
  // An unknown path gets a zero entry and reads 0.
  return hits_[path];
}

void FileServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before accepting, so a stop wins even when a connection is waiting.
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void FileServer::answer(int connection) {
  std::string request;
  char buffer[4096];
  // Reads until the blank line that ends the headers, giving up after 64 KiB or after 10 s without
  // data. Any request body is left unread.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd fd{connection, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0) return;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t first_space = request.find(' ');
  const std::size_t second_space = request.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) return;
  // The request target is the text between the first two spaces: "GET /a.zip HTTP/1.1" gives
  // "/a.zip", with any query included.
  const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
  FileReply reply{404, "not here", {}, 0};
  {
    std::lock_guard hold(mutex_);
    // Counted before the lookup, so requests for unset paths count too; those get the 404.
    ++hits_[path];
    if (const auto found = replies_.find(path); found != replies_.end()) reply = found->second;
  }
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\n";
  // A declared_length of 5000 with an empty body sends Content-Length: 5000 and no body bytes, so
  // the client sees the connection close early.
  const std::uint64_t length = reply.declared_length != 0 ? reply.declared_length : reply.body.size();
  head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
  for (const auto& line : reply.headers) head += line + "\r\n";
  head += "\r\n";
  send_all(connection, head);
  if (reply.declared_length == 0) send_all(connection, reply.body);
}

}  // namespace vestrel::test_support
