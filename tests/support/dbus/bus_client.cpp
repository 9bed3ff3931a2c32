/*
 * Gives tests a panel's view of a tray over a private bus connection. call builds a method call,
 * lets a callback append its arguments and waits up to ten seconds for the reply. Every other
 * method goes through call and unpacks the reply into plain values with the dbus_values readers.
 * Item properties are read with Properties.Get on /StatusNotifierItem, and the menu is read and
 * clicked through com.canonical.dbusmenu on /MenuBar. No reply, or a value of an unexpected type,
 * gives nullopt, an empty vector or false.
 */
#include "support/dbus/bus_client.hpp"

#include <gtest/gtest.h>

#include "platform/dbus_values.hpp"

namespace vestrel::test_support {
namespace {

using namespace dbus_values;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// Ten seconds for each method call.
constexpr int kTimeoutMs = 10000;

// Steps `iter` into the variant it is at.
bool enter_variant(DBusMessageIter* iter, DBusMessageIter* inside) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_VARIANT) return false;
  dbus_message_iter_recurse(iter, inside);
  return true;
}

// dict_iter must be at an a{sv} array. Booleans become "true" or "false" and strings are kept;
// entries with no readable name, or with a value of another type, are left out.
std::map<std::string, std::string> read_properties(DBusMessageIter* dict_iter) {
  std::map<std::string, std::string> properties;
  DBusMessageIter entries;
  dbus_message_iter_recurse(dict_iter, &entries);
  while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_recurse(&entries, &entry);
    const auto name = read_string(&entry);
    if (name && enter_variant(&entry, &value)) {
      if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t flag = FALSE;
        dbus_message_iter_get_basic(&value, &flag);
        properties[*name] = flag ? "true" : "false";
      } else if (const auto text = read_string(&value)) {
        properties[*name] = *text;
      }
    }
    dbus_message_iter_next(&entries);
  }
  return properties;
}

}  // namespace

// ADD_FAILURE marks the test failed but lets it go on; with no bus, every method below gives an
// empty result.
BusClient::BusClient(const std::string& bus_address) : bus_(open_private_bus(bus_address)) {
  if (!bus_) ADD_FAILURE() << "the test cannot reach " << bus_address;
}

DbusMessage BusClient::call(const std::string& service, const char* path, const char* interface, const char* method,
                            const std::function<void(DBusMessageIter*)>& write_args) {
  // Without a connection nothing is sent, and the empty DbusMessage compares equal to null for
  // callers.
  if (!bus_) return {};
  DbusMessage message(dbus_message_new_method_call(service.c_str(), path, interface, method));
  if (write_args) {
    DBusMessageIter args;
    dbus_message_iter_init_append(message.get(), &args);
    write_args(&args);
  }
  // Callers treat a null reply as failure.
  return call_and_wait(bus_.get(), message.get(), kTimeoutMs);
}

bool BusClient::has_owner(const std::string& name) {
  DbusError error;
  // The connection is checked first, so a client without a bus reports no owner.
  return bus_ && dbus_bus_name_has_owner(bus_.get(), name.c_str(), error.get());
}

namespace {

// Asks for one StatusNotifierItem property; the reply's only argument is a variant.
DbusMessage get_property(BusClient& client, const std::string& service, const char* name) {
  return client.call(service, kItemPath, DBUS_INTERFACE_PROPERTIES, "Get", [name](DBusMessageIter* args) {
    append_string(args, kItemInterface);
    append_string(args, name);
  });
}

}  // namespace

std::optional<std::string> BusClient::item_text(const std::string& service, const char* name) {
  const DbusMessage reply = get_property(*this, service, name);
  DBusMessageIter iter;
  DBusMessageIter value;
  // No reply, or no variant, gives nullopt; otherwise read_string decides.
  if (!reply || !dbus_message_iter_init(reply.get(), &iter) || !enter_variant(&iter, &value)) return std::nullopt;
  return read_string(&value);
}

std::optional<bool> BusClient::item_flag(const std::string& service, const char* name) {
  const DbusMessage reply = get_property(*this, service, name);
  DBusMessageIter iter;
  DBusMessageIter value;
  // A value of any type other than boolean gives nullopt, not false.
  if (!reply || !dbus_message_iter_init(reply.get(), &iter) || !enter_variant(&iter, &value) ||
      dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) {
    return std::nullopt;
  }
  dbus_bool_t flag = FALSE;
  dbus_message_iter_get_basic(&value, &flag);
  return flag != 0;
}

// IconPixmap is an array of (width, height, bytes) structs, and each struct becomes one
// TrayPixmap.
std::vector<TrayPixmap> BusClient::item_icon(const std::string& service) {
  std::vector<TrayPixmap> pixmaps;
  const DbusMessage reply = get_property(*this, service, "IconPixmap");
  DBusMessageIter iter;
  DBusMessageIter value;
  if (!reply || !dbus_message_iter_init(reply.get(), &iter) || !enter_variant(&iter, &value) ||
      dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY) {
    return pixmaps;
  }
  DBusMessageIter list;
  dbus_message_iter_recurse(&value, &list);
  while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&list, &fields);
    TrayPixmap pixmap;
    // A missing width or height reads as -1.
    pixmap.width = read_int32(&fields).value_or(-1);
    pixmap.height = read_int32(&fields).value_or(-1);
    if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_ARRAY) {
      DBusMessageIter bytes;
      dbus_message_iter_recurse(&fields, &bytes);
      const std::uint8_t* data = nullptr;
      int count = 0;
      // Copies the whole byte array at once; argb stays empty when the third field is not an
      // array.
      dbus_message_iter_get_fixed_array(&bytes, &data, &count);
      pixmap.argb.assign(data, data + count);
    }
    pixmaps.push_back(std::move(pixmap));
    dbus_message_iter_next(&list);
  }
  return pixmaps;
}

bool BusClient::item_call(const std::string& service, const char* method) {
  // Scroll gets a delta and an orientation, here 120 and "vertical"; every other method gets x and
  // y, here 10 and 20. True means a reply came back.
  return call(service, kItemPath, kItemInterface, method, [method](DBusMessageIter* args) {
           if (std::string_view(method) == "Scroll") {
             append_int32(args, 120);
             append_string(args, "vertical");
           } else {
             append_int32(args, 10);
             append_int32(args, 20);
           }
         }) != nullptr;
}

std::vector<TrayMenuEntry> BusClient::menu_layout(const std::string& service) {
  std::vector<TrayMenuEntry> entries;
  // Parent id 0 is the root, depth -1 asks for every level, and the empty name list asks for every
  // property.
  const DbusMessage reply = call(service, kMenuPath, kMenuInterface, "GetLayout", [](DBusMessageIter* args) {
    append_int32(args, 0);
    append_int32(args, -1);
    DBusMessageIter names;
    dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "s", &names);
    dbus_message_iter_close_container(args, &names);
  });
  DBusMessageIter iter;
  // The first reply argument is skipped; the second must be the root's struct.
  if (!reply || !dbus_message_iter_init(reply.get(), &iter) || !dbus_message_iter_next(&iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) {
    return entries;
  }
  DBusMessageIter root;
  dbus_message_iter_recurse(&iter, &root);
  // The root must carry id 0, otherwise no entries are returned.
  if (read_int32(&root) != 0) return entries;
  dbus_message_iter_next(&root);  // the root's own properties
  DBusMessageIter children;
  dbus_message_iter_recurse(&root, &children);
  // Only the root's direct children are read. Each is a variant around an (id, properties,
  // children) struct, and only the id and properties are taken.
  while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT) {
    DBusMessageIter child;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&children, &child);
    dbus_message_iter_recurse(&child, &fields);
    TrayMenuEntry entry;
    // A missing id reads as -1.
    entry.id = read_int32(&fields).value_or(-1);
    entry.properties = read_properties(&fields);
    entries.push_back(std::move(entry));
    dbus_message_iter_next(&children);
  }
  return entries;
}

bool BusClient::menu_event(const std::string& service, std::int32_t id, const char* event) {
  // Event gets the item id, the event name, a variant payload (int32 0) and a timestamp (0). An
  // error reply, such as the one for an unknown id, gives false.
  return call(service, kMenuPath, kMenuInterface, "Event", [id, event](DBusMessageIter* args) {
           append_int32(args, id);
           append_string(args, event);
           append_variant(args, "i", [](DBusMessageIter* v) { append_int32(v, 0); });
           append_uint32(args, 0);
         }) != nullptr;
}

}  // namespace vestrel::test_support
