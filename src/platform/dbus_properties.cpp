/*
 * Answers the Properties interface for one object whose properties are all read-only, described by
 * a ReadOnlyProperties value. The first argument must name that interface before the member is
 * looked at, so a Set on another interface gets "unknown interface" rather than the read-only
 * refusal.
 */
#include "platform/dbus_properties.hpp"

#include <algorithm>
#include <string>

#include "platform/dbus_values.hpp"

namespace vestrel {

using namespace dbus_values;

DbusMessage answer_read_only_properties(DBusMessage* message, std::string_view member,
                                        const ReadOnlyProperties& properties) {
  DBusMessageIter args;
  dbus_message_iter_init(message, &args);
  const auto interface = read_string(&args);
  if (!interface) {
    return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "expected an interface name"));
  }
  if (*interface != properties.interface) {
    return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "unknown interface"));
  }
  // The reply is created before the member is known; error paths return a new error message, and
  // this reply is freed when its handle goes.
  DbusMessage reply(dbus_message_new_method_return(message));
  DBusMessageIter out;
  dbus_message_iter_init_append(reply.get(), &out);
  if (member == "Get") {
    const auto name = read_string(&args);
    // Names outside the list never reach properties.append, so the callback only sees names it
    // declared.
    if (!name || std::ranges::find(properties.names, *name) == properties.names.end()) {
      return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property"));
    }
    properties.append(&out, *name);
    return reply;
  }
  if (member == "GetAll") {
    DBusMessageIter dict;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // GetAll lists properties in the order of properties.names.
    for (const std::string_view name : properties.names) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      append_string(&entry, std::string(name));
      properties.append(&entry, name);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&out, &dict);
    return reply;
  }
  // Every other member, Set included, gets PropertyReadOnly with the caller's text.
  return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_PROPERTY_READ_ONLY, properties.read_only_text));
}

}  // namespace vestrel
