#pragma once
// A stand-in for a panel's StatusNotifierWatcher on a test bus: owns org.kde.StatusNotifierWatcher,
// answers RegisterStatusNotifierItem (remembering the names) and the properties
// IsStatusNotifierHostRegistered (as the test sets it), RegisteredStatusNotifierItems and
// ProtocolVersion. Served by a thread of its own until the object goes.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus_handles.hpp"

namespace vestrel::test_support {

class FakeStatusNotifierWatcher {
 public:
  FakeStatusNotifierWatcher(const std::string& bus_address, bool host_registered);
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;
  ~FakeStatusNotifierWatcher();

  [[nodiscard]] bool running() const { return bus_ != nullptr; }
  [[nodiscard]] std::vector<std::string> registered_items() const;

 private:
  static DBusHandlerResult on_message(DBusConnection* bus, DBusMessage* message, void* self);
  DBusHandlerResult serve(DBusConnection* bus, DBusMessage* message);

  bool host_registered_;
  DbusConnection bus_;
  mutable std::mutex mutex_;
  std::vector<std::string> items_;
  std::atomic<bool> stopping_{false};
  std::thread serving_;
};

}  // namespace vestrel::test_support
