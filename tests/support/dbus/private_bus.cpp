/*
 * Starts a private dbus-daemon with the session configuration, reads the address it prints, and
 * stops and reaps it when the object goes.
 */
#include "support/dbus/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

// Passed to posix_spawnp, so the daemon inherits this process's environment.
extern char** environ;

namespace vestrel::test_support {

PrivateBus::PrivateBus() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets the pipe's write end as its stdout. The copy made by dup2 does not keep
  // close-on-exec, so it survives exec.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char program[] = "dbus-daemon";
  char session[] = "--session";
  char nofork[] = "--nofork";
  char print[] = "--print-address=1";
  char* argv[] = {program, session, nofork, print, nullptr};
  // posix_spawnp searches PATH. Closing the parent's write end right afterwards lets a read see
  // end of file once the daemon exits.
  const int spawned = posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    pid_ = -1;
    ADD_FAILURE() << "dbus-daemon could not be started (package dbus-daemon)";
    return;
  }
  // The daemon prints its address and a newline once it listens.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    // Polling in 200 ms steps keeps the 30 s deadline checked even when the daemon prints nothing.
    if (::poll(&ready, 1, 200) <= 0) continue;
    char chunk[256];
    const ssize_t got = ::read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // Only the text before the first newline is the address.
  if (const auto end = line.find('\n'); end != std::string::npos) address_ = line.substr(0, end);
  if (address_.empty()) ADD_FAILURE() << "dbus-daemon printed no address";
}

PrivateBus::~PrivateBus() {
  // pid_ is -1 when spawning failed. A daemon that started but printed no address is still stopped
  // here.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Retried on EINTR, so a signal cannot leave the child unreaped.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vestrel::test_support
