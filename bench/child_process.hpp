#pragma once
// Child processes for the benchmarks that measure a whole program: started with fork + exec (or
// fork alone), their standard error (and output) read through a pipe, their CPU time read from
// /proc, stopped with SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestrel::bench {

class Child {
 public:
  // Runs `body` in a forked child whose stdout and stderr go to the pipe; the child ends with the
  // body's status.
  static Child fork_running(const std::function<int()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    Child child;
    child.pid_ = ::fork();
    if (child.pid_ == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::_exit(body());
    }
    ::close(fds[1]);
    child.out_ = fds[0];
    return child;
  }
  // exec `argv` with `env` added to this environment.
  static Child exec(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return fork_running([&] {
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      return 127;
    });
  }

  Child(Child&& other) noexcept : pid_(other.pid_), out_(other.out_) { other.pid_ = -1; other.out_ = -1; }
  Child(const Child&) = delete;
  ~Child() { stop(); }

  // Reads output until a line containing `marker` (that line), or none at the end of the output.
  std::optional<std::string> wait_for_line(const std::string& marker) {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.find(marker) != std::string::npos) return line;
        continue;
      }
      char chunk[512];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // User + system CPU time of the whole process (every thread) so far.
  [[nodiscard]] std::chrono::duration<double> cpu_time() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return {};
    char text[1024] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // Fields after the command name's closing parenthesis: state is field 3, utime 14, stime 15.
    const std::string stat(text, size);
    const auto close = stat.rfind(')');
    unsigned long utime = 0;
    unsigned long stime = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
            2) {
      return {};
    }
    return std::chrono::duration<double>(static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50'000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  Child() = default;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A fresh, private data folder for one run.
inline std::string fresh_data_dir() {
  char pattern[] = "/tmp/vestrel-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  return made == nullptr ? std::string() : std::string(made);
}

}  // namespace vestrel::bench
