/*
 * Opens private D-Bus connections and makes blocking calls; any failure gives an empty handle and
 * discards the error.
 */
#include "platform/dbus_handles.hpp"

namespace vestrel {

DbusConnection open_private_bus(const std::string& address) {
  DbusError error;
  DbusConnection bus;
  if (address.empty()) {
    // With no address, the private session-bus connection comes back already registered.
    bus.reset(dbus_bus_get_private(DBUS_BUS_SESSION, error.get()));
    if (!bus) return {};
  } else {
    bus.reset(dbus_connection_open_private(address.c_str(), error.get()));
    if (!bus) return {};
    // A connection opened by address must register with the bus before it can send calls, so
    // registration failure also gives an empty handle.
    if (!dbus_bus_register(bus.get(), error.get())) return {};
  }
  // libdbus can be set to exit the process when a bus connection drops; this turns that off for
  // the connection.
  dbus_connection_set_exit_on_disconnect(bus.get(), false);
  return bus;
}

DbusMessage call_and_wait(DBusConnection* bus, DBusMessage* call, int timeout_ms) {
  DbusError error;
  // Blocks for up to timeout_ms; an error reply or timeout gives an empty message.
  return DbusMessage(dbus_connection_send_with_reply_and_block(bus, call, timeout_ms, error.get()));
}

}  // namespace vestrel
