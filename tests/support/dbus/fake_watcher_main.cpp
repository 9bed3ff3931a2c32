// A stand-in StatusNotifierWatcher (with a host) for scripts: `vestrel-fake-sni-watcher ADDRESS`
// takes the watcher's name on the bus at ADDRESS, prints "ready", then one "registered NAME" line
// per item that registers. Runs until it is killed.
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/dbus/fake_status_notifier_watcher.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUS_ADDRESS\n", argv[0]);
    return 2;
  }
  const vestrel::test_support::FakeStatusNotifierWatcher watcher(argv[1], true);
  if (!watcher.running()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::size_t printed = 0;;) {
    const auto items = watcher.registered_items();
    for (; printed < items.size(); ++printed) std::printf("registered %s\n", items[printed].c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
