#pragma once
// A session bus of the test's own: a dbus-daemon started with the session configuration, never
// the user's bus. Stopped (and reaped) when the object goes.
#include <sys/types.h>

#include <string>

namespace vestrel::test_support {

class PrivateBus {
 public:
  PrivateBus();  // fails the test (address() empty) when the daemon does not start
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace vestrel::test_support
