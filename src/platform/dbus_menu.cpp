/*
 * Serves the tray menu's D-Bus object by answering each incoming method call from the current
 * `items`, keeping no state between calls. serve_dbus_menu routes calls by interface: dbusmenu
 * methods go to answer_menu_call, Properties calls go to answer_properties_call, and Introspect
 * gets the fixed XML. It then sends the built reply unless the caller asked for none. Items are
 * addressed by id, with 0 as the root and id i as items[i - 1]. properties_of derives every item's
 * properties from its label alone. Every path that indexes `items` first passes known_id, which
 * keeps that arithmetic in range.
 */
#include "platform/dbus_menu.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/dbus_handles.hpp"
#include "platform/dbus_properties.hpp"
#include "platform/dbus_values.hpp"

namespace vestrel {
namespace {

using namespace dbus_values;

// The interface that calls are matched against, which Properties.Get and GetAll also require as
// their first argument.
constexpr const char* kInterface = "com.canonical.dbusmenu";
// Sent in every GetLayout reply; nothing here emits LayoutUpdated, so clients never see another
// revision.
constexpr std::uint32_t kRevision = 1;

// Returned verbatim by Introspect, so its methods, signals and properties must stay in step with
// what answer_menu_call and append_menu_property answer; the shared macro adds the Properties and
// Introspectable interfaces before the node closes.
constexpr const char* kIntrospection = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
    "<node>"
    " <interface name=\"com.canonical.dbusmenu\">"
    "  <method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/><arg type=\"as\" name=\"propertyNames\" "
    "direction=\"in\"/>"
    "<arg type=\"u\" name=\"revision\" direction=\"out\"/><arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/>"
    "</method>"
    "  <method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/><arg type=\"a(ia{sv})\" name=\"properties\" "
    "direction=\"out\"/></method>"
    "  <method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
    "  <method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
    "  <method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
    "  <method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
    "  <method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/><arg type=\"ai\" name=\"idErrors\" "
    "direction=\"out\"/></method>"
    "  <signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/><arg type=\"a(ias)\"/></signal>"
    "  <signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
    "  <property name=\"Version\" type=\"u\" access=\"read\"/>"
    "  <property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>"
    "  <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
    " </interface>"
    VESTREL_DBUS_READ_ONLY_PROPERTIES_AND_INTROSPECTION_XML
    "</node>";

// One dbusmenu property of an item; which alternative is held decides whether append_value writes
// it as type "s" or "b".
struct Property {
  std::string name;
  std::variant<std::string, bool> value;
};

// Valid ids run from 0 (the root) to items.size(): with three items, ids 0 to 3 pass and -1 or 4
// fail. Every path that later indexes items[id - 1] checks this first.
bool known_id(const std::vector<TrayMenuItem>& items, std::int32_t id) {
  return id >= 0 && static_cast<std::size_t>(id) <= items.size();
}

// Precondition: known_id(items, id). The root only declares that it has a submenu, an empty label
// makes a visible separator with no label, and any other item is labelled, enabled and visible.
// The order here is the entry order of a{sv} replies.
std::vector<Property> properties_of(const std::vector<TrayMenuItem>& items, std::int32_t id) {
  if (id == 0) return {{"children-display", std::string("submenu")}};
  const TrayMenuItem& item = items[static_cast<std::size_t>(id) - 1];
  if (item.label.empty()) return {{"type", std::string("separator")}, {"visible", true}};
  return {{"label", item.label}, {"enabled", true}, {"visible", true}};
}

// The variant's signature follows the alternative held, so a client reads "label" as s and
// "enabled" as b.
void append_value(DBusMessageIter* iter, const Property& property) {
  if (const auto* text = std::get_if<std::string>(&property.value)) {
    append_variant(iter, "s", [&](DBusMessageIter* v) { append_string(v, *text); });
  } else {
    append_variant(iter, "b", [&](DBusMessageIter* v) { append_bool(v, std::get<bool>(property.value)); });
  }
}

// The a{sv} of one item, limited to `names` unless it is empty.
void append_properties(DBusMessageIter* iter, const std::vector<TrayMenuItem>& items, std::int32_t id,
                       const std::vector<std::string>& names) {
  DBusMessageIter dict;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (const Property& property : properties_of(items, id)) {
    // Requested names the item lacks are simply absent; asking for {"label"} on a separator gives
    // an empty dictionary.
    if (!names.empty() && std::find(names.begin(), names.end(), property.name) == names.end()) continue;
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    append_string(&entry, property.name);
    append_value(&entry, property);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(iter, &dict);
}

// One (ia{sv}av) node; the root lists its children while `depth` allows (-1: no limit).
void append_layout(DBusMessageIter* iter, const std::vector<TrayMenuItem>& items, std::int32_t id, std::int32_t depth,
                   const std::vector<std::string>& names) {
  DBusMessageIter node;
  dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
  append_int32(&node, id);
  append_properties(&node, items, id, names);
  DBusMessageIter children;
  dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
  // Only the root has children, so asking for an item gives a leaf, and depth 0 gives the root
  // alone. Children never recurse further, so any other depth, -1 included, yields the whole
  // two-level tree.
  if (id == 0 && depth != 0) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Each child is itself an (ia{sv}av) struct wrapped in a variant, as the parent's av
      // requires; id i + 1 maps back to items[i].
      append_variant(&children, "(ia{sv}av)", [&](DBusMessageIter* v) {
        append_layout(v, items, static_cast<std::int32_t>(i + 1), depth - 1, names);
      });
    }
  }
  dbus_message_iter_close_container(&node, &children);
  dbus_message_iter_close_container(iter, &node);
}

// Runs the item's handler for a "clicked" event. False for an id the menu does not have.
bool handle_event(const std::vector<TrayMenuItem>& items, std::int32_t id, std::string_view event) {
  // Only an unknown id fails; other events, events on the root and clicks on separators succeed
  // without doing anything.
  if (!known_id(items, id)) return false;
  if (event != "clicked" || id == 0) return true;
  const TrayMenuItem& item = items[static_cast<std::size_t>(id) - 1];
  // The handler may be empty, so it is checked before the call; it runs synchronously, before the
  // method return is built.
  if (!item.label.empty() && item.clicked) item.clicked();
  return true;
}

// The name must be one of kMenuProperties, since any other name falls through to the IconThemePath
// branch.
void append_menu_property(DBusMessageIter* iter, std::string_view name) {
  if (name == "Version") {
    append_variant(iter, "u", [](DBusMessageIter* v) { append_uint32(v, 3); });
  } else if (name == "TextDirection") {
    append_variant(iter, "s", [](DBusMessageIter* v) { append_string(v, "ltr"); });
  } else if (name == "Status") {
    append_variant(iter, "s", [](DBusMessageIter* v) { append_string(v, "normal"); });
  } else {  // IconThemePath
    append_variant(iter, "as", [](DBusMessageIter* v) {
      // The theme path list is always empty: an array is opened and closed with no elements.
      DBusMessageIter paths;
      dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "s", &paths);
      dbus_message_iter_close_container(v, &paths);
    });
  }
}

// The only names Get accepts, in the order GetAll lists them.
constexpr std::string_view kMenuProperties[] = {"Version", "TextDirection", "Status", "IconThemePath"};

DbusMessage invalid_args(DBusMessage* message, const char* text) {
  return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, text));
}

// Each branch reads its arguments in order with the dbus_values readers. Those readers step past a
// mismatched value, so a missing or wrongly typed argument shows up as an empty optional and an
// invalid-args error. Only the arguments used are read.
DbusMessage answer_menu_call(DBusMessage* message, const std::vector<TrayMenuItem>& items, std::string_view member) {
  DBusMessageIter args;
  dbus_message_iter_init(message, &args);
  if (member == "GetLayout") {
    const auto parent = read_int32(&args);
    const auto depth = read_int32(&args);
    const auto names = read_string_array(&args);
    if (!parent || !depth || !names) return invalid_args(message, "expected (i, i, as)");
    // A valid non-root parent yields that single item with no children.
    if (!known_id(items, *parent)) return invalid_args(message, "unknown menu item");
    DbusMessage reply(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    // The reply is (u, (ia{sv}av)), revision first, as the introspection declares.
    append_uint32(&out, kRevision);
    append_layout(&out, items, *parent, *depth, *names);
    return reply;
  }
  if (member == "GetGroupProperties") {
    auto ids = read_int32_array(&args);
    const auto names = read_string_array(&args);
    if (!ids || !names) return invalid_args(message, "expected (ai, as)");
    // An empty id list means every id from 0 to items.size(), root included: two items give 0, 1,
    // 2.
    if (ids->empty()) {
      for (std::size_t id = 0; id <= items.size(); ++id) ids->push_back(static_cast<std::int32_t>(id));
    }
    DbusMessage reply(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    DBusMessageIter list;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &list);
    for (const std::int32_t id : *ids) {
      // Unknown ids are dropped from the list rather than failing the whole call.
      if (!known_id(items, id)) continue;
      DBusMessageIter entry;
      dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &entry);
      append_int32(&entry, id);
      append_properties(&entry, items, id, *names);
      dbus_message_iter_close_container(&list, &entry);
    }
    dbus_message_iter_close_container(&out, &list);
    return reply;
  }
  if (member == "GetProperty") {
    const auto id = read_int32(&args);
    const auto name = read_string(&args);
    if (!id || !name) return invalid_args(message, "expected (i, s)");
    if (!known_id(items, *id)) return invalid_args(message, "unknown menu item");
    // A property the item lacks, such as "label" on a separator, ends in an invalid-args error
    // after the loop.
    for (const Property& property : properties_of(items, *id)) {
      if (property.name != *name) continue;
      DbusMessage reply(dbus_message_new_method_return(message));
      DBusMessageIter out;
      dbus_message_iter_init_append(reply.get(), &out);
      append_value(&out, property);
      return reply;
    }
    return invalid_args(message, "unknown property");
  }
  if (member == "Event") {
    const auto id = read_int32(&args);
    const auto event = read_string(&args);
    // The data and timestamp arguments are left unread.
    if (!id || !event) return invalid_args(message, "expected (i, s, v, u)");
    if (!handle_event(items, *id, *event)) return invalid_args(message, "unknown menu item");
    return DbusMessage(dbus_message_new_method_return(message));
  }
  if (member == "EventGroup") {
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) return invalid_args(message, "expected a(isvu)");
    DBusMessageIter events;
    dbus_message_iter_recurse(&args, &events);
    std::vector<std::int32_t> unknown;
    // Clicks run in array order. A struct whose first fields are not int32 and string is skipped
    // and not reported, while a well-formed event with an unknown id goes into idErrors.
    while (dbus_message_iter_get_arg_type(&events) == DBUS_TYPE_STRUCT) {
      DBusMessageIter event;
      dbus_message_iter_recurse(&events, &event);
      const auto id = read_int32(&event);
      const auto name = read_string(&event);
      if (id && name && !handle_event(items, *id, *name)) unknown.push_back(*id);
      dbus_message_iter_next(&events);
    }
    DbusMessage reply(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    DBusMessageIter list;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &list);
    for (const std::int32_t id : unknown) append_int32(&list, id);
    dbus_message_iter_close_container(&out, &list);
    return reply;
  }
  if (member == "AboutToShow") {
    const auto id = read_int32(&args);
    if (!id) return invalid_args(message, "expected (i)");
    if (!known_id(items, *id)) return invalid_args(message, "unknown menu item");
    DbusMessage reply(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    // needUpdate is always false.
    append_bool(&out, false);
    return reply;
  }
  if (member == "AboutToShowGroup") {
    const auto ids = read_int32_array(&args);
    if (!ids) return invalid_args(message, "expected (ai)");
    DbusMessage reply(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    DBusMessageIter updates;
    // updatesNeeded is always empty; idErrors lists each unknown id in request order, with
    // duplicates kept.
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &updates);
    dbus_message_iter_close_container(&out, &updates);
    DBusMessageIter errors;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &errors);
    for (const std::int32_t id : *ids) {
      if (!known_id(items, id)) append_int32(&errors, id);
    }
    dbus_message_iter_close_container(&out, &errors);
    return reply;
  }
  // Any member of the interface not handled above gets UnknownMethod.
  return DbusMessage(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "unknown method"));
}

// Hands Properties calls to the shared read-only handler with this interface, its four names and
// append_menu_property; Set and any other member are refused with the given text.
DbusMessage answer_properties_call(DBusMessage* message, std::string_view member) {
  return answer_read_only_properties(
      message, member,
      {kInterface, kMenuProperties, [](DBusMessageIter* out, std::string_view name) { append_menu_property(out, name); },
       "the menu's properties are read-only"});
}

}  // namespace

DBusHandlerResult serve_dbus_menu(DBusConnection* bus, DBusMessage* message, const std::vector<TrayMenuItem>& items) {
  // Signals, replies and errors are left for other handlers.
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* interface = dbus_message_get_interface(message);
  const char* member = dbus_message_get_member(message);
  // A call without an interface is left unhandled, even a bare Introspect.
  if (interface == nullptr || member == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DbusMessage reply;
  if (std::string_view(interface) == kInterface) {
    reply = answer_menu_call(message, items, member);
  } else if (std::string_view(interface) == DBUS_INTERFACE_PROPERTIES) {
    reply = answer_properties_call(message, member);
  } else if (std::string_view(interface) == DBUS_INTERFACE_INTROSPECTABLE && std::string_view(member) == "Introspect") {
    reply.reset(dbus_message_new_method_return(message));
    // dbus_message_append_args takes the address of the string pointer, hence &kIntrospection.
    if (reply) dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &kIntrospection, DBUS_TYPE_INVALID);
  } else {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // A null reply means a builder could not create its message, which is reported to libdbus as
  // NEED_MEMORY.
  if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  // With no-reply set, the reply is still built, then dropped; any click handler has already run.
  // The handle releases this function's reference on return.
  if (!dbus_message_get_no_reply(message)) dbus_connection_send(bus, reply.get(), nullptr);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace vestrel
