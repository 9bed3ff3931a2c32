#pragma once
// The org.freedesktop.DBus.Properties calls of an object whose properties are all read-only:
// "Get" and "GetAll" answered from a list of names and a function that appends one property's
// variant; "Set" and anything else refused. A wrong interface or a name not in the list is an
// error reply.
#include <dbus/dbus.h>

#include <functional>
#include <span>
#include <string_view>

#include "platform/dbus_handles.hpp"

namespace vestrel {

struct ReadOnlyProperties {
  std::string_view interface;
  std::span<const std::string_view> names;
  std::function<void(DBusMessageIter*, std::string_view name)> append;  // the property's variant
  const char* read_only_text;  // the refusal of "Set"
};

[[nodiscard]] DbusMessage answer_read_only_properties(DBusMessage* message, std::string_view member,
                                                      const ReadOnlyProperties& properties);

}  // namespace vestrel
