#pragma once
// Owning handles for libdbus objects, and opening a private bus connection. A private connection
// is closed (its bus names released) and freed when its handle goes; libdbus's shared session
// connection is never used, so no other part of the process sees our names or handlers.
#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace vestrel {

struct DbusConnectionClose {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using DbusConnection = std::unique_ptr<DBusConnection, DbusConnectionClose>;

struct DbusMessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using DbusMessage = std::unique_ptr<DBusMessage, DbusMessageUnref>;

// A DBusError that frees itself.
class DbusError {
 public:
  DbusError() { dbus_error_init(&error_); }
  DbusError(const DbusError&) = delete;
  DbusError& operator=(const DbusError&) = delete;
  ~DbusError() { dbus_error_free(&error_); }
  DBusError* get() { return &error_; }
  [[nodiscard]] bool is_set() const { return dbus_error_is_set(&error_) != 0; }

 private:
  DBusError error_;
};

// A private connection to the bus at `address` (empty: the session bus), registered with the bus
// (it has a unique name) and not ending the process when the bus goes away. Null on failure.
[[nodiscard]] DbusConnection open_private_bus(const std::string& address);

// Sends a method call and waits up to `timeout_ms` for its reply. Null on an error reply or none.
[[nodiscard]] DbusMessage call_and_wait(DBusConnection* bus, DBusMessage* call, int timeout_ms);

}  // namespace vestrel
