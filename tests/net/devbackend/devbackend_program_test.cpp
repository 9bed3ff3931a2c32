// `vestrel-devbackend --port N --db FILE` as a program: it prints where it listens, prints every
// sign-in e-mail, and stops cleanly on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "devbackend/dev_backend.hpp"
#include "net/http/http_client.hpp"

// The test's own environment, passed on to the spawned program.
extern char** environ;

namespace vestrel {
namespace {

// Runs the program with its standard output on a pipe and reads it line by line; the destructor
// kills it if it was not waited for.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int fds[2];
    // If the pipe cannot be made, both descriptors stay -1 and nothing is spawned.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output; O_CLOEXEC closes the original
    // pipe descriptors at exec, while dup2 clears that flag on the copy.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    args.insert(args.begin(), VESTREL_DEVBACKEND_PROGRAM);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // argv points into args, which must outlive this call; a failed spawn leaves pid_ at -1.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line of its output, or "" after five seconds.
  std::string line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      // Waits for data only as long as the deadline allows; a timeout or a poll error gives an
      // empty string.
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // A signal of 0 just waits. The result is the exit status, or -1 when the program ended by a
  // signal; pid_ is cleared so the destructor does not kill it again.
  int stop_and_wait(int signal_number) {
    if (signal_number != 0) ::kill(pid_, signal_number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

TEST(DevBackendProgram, ServesPrintsEmailsAndStops) {
  const auto db = std::filesystem::temp_directory_path() / ("vestrel-devbackend-" + std::to_string(::getpid()) + ".db");
  // Port 0 leaves the choice of port to the program, which the first line then reports.
  Program program({"--port", "0", "--db", db.string()});
  const std::string banner = program.line();
  const std::string prefix = "vestrel-devbackend: http://127.0.0.1:";
  ASSERT_TRUE(banner.starts_with(prefix)) << banner;
  // The URL starts after the 20-character "vestrel-devbackend: " and ends before the next space;
  // the length is that space's index minus 20.
  const std::string base_url = banner.substr(std::string("vestrel-devbackend: ").size(), banner.find(' ', prefix.size()) - 20);

  asio::thread_pool pool(1);
  auto http = HttpClient::create(HttpClientConfig{"test", {}, std::chrono::seconds(5), false, ""}, pool).value();
  HttpRequest request(HttpMethod::Post, base_url + "/auth/v1/otp");
  request.set_header("apikey", std::string(devbackend::kDevAnonKey)).set_json_body(Json{{"email", "ze@example.com"}});
  EXPECT_EQ(http->perform(request, {})->status, 200);
  const std::string mail = program.line();
  EXPECT_TRUE(mail.starts_with("[vestrel-devbackend] e-mail para ze@example.com: código ")) << mail;

  EXPECT_EQ(program.stop_and_wait(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(db));
  // The database file and its -wal and -shm companions are removed.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
}

TEST(DevBackendProgram, RefusesIncompleteArguments) {
  Program program({"--port", "0"});
  // Without --db, it exits on its own with status 2.
  EXPECT_EQ(program.stop_and_wait(0), 2);
}

}  // namespace
}  // namespace vestrel
