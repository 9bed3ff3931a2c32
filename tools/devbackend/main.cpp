// vestrel-devbackend --port N --db FILE: the stand-in backend as a program of its own, so the
// desktop program can run against it on one machine (VESTREL_SUPABASE_URL=http://127.0.0.1:N,
// VESTREL_SUPABASE_ANON_KEY=<the key it prints>). Sign-in e-mails are printed here. Stops on
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "devbackend/dev_backend.hpp"

namespace {

int usage() {
  std::cerr << "usage: vestrel-devbackend --port N --db FILE [--anon-key KEY]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrel::devbackend;
  DevBackendOptions options;
  options.database.clear();
  bool has_port = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      const unsigned long port = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port > 65535) return usage();
      options.port = static_cast<std::uint16_t>(port);
      has_port = true;
    } else if (arg == "--db") {
      options.database = value;
    } else if (arg == "--anon-key") {
      options.anon_key = value;
    } else {
      return usage();
    }
  }
  if (!has_port || options.database.empty()) return usage();

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any thread starts

  auto backend = DevBackend::start(options);
  if (!backend) {
    std::cerr << "vestrel-devbackend: " << backend.error() << "\n";
    return 1;
  }
  std::cout << "vestrel-devbackend: " << (*backend)->base_url() << " (apikey " << (*backend)->anon_key()
            << ", database " << options.database << ")" << std::endl;
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  (*backend)->stop();
  return 0;
}
