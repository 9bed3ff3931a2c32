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

// The introspection XML of the Properties calls answered below and of "Introspect", to close an
// object's <node> with (a string literal, so it joins the object's own literal).
#define VESTREL_DBUS_READ_ONLY_PROPERTIES_AND_INTROSPECTION_XML \
    " <interface name=\"org.freedesktop.DBus.Properties\">" \
    "  <method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>" \
    "<arg type=\"v\" direction=\"out\"/></method>" \
    "  <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>" \
    " </interface>" \
    " <interface name=\"org.freedesktop.DBus.Introspectable\">" \
    "  <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>" \
    " </interface>"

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
