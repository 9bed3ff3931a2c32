/*
 * Serves a tray icon on a private D-Bus connection. create checks the image, opens the bus and
 * makes sure a watcher with a host is there. It then fills a State with the item's data, claims a
 * bus name of its own and registers the item and menu object paths with the State as their data.
 * It subscribes to the watcher's NameOwnerChanged and registers with the watcher, and only then
 * starts the serving thread. From then on that thread alone reads the connection and dispatches to
 * serve_item, serve_dbus_menu and on_bus_signal, which only read the State. Destroying the tray
 * sets stopping, joins the thread and undoes the registrations that succeeded.
 */
#include "platform/status_notifier_tray.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/dbus_handles.hpp"
#include "platform/dbus_menu.hpp"
#include "platform/dbus_properties.hpp"
#include "platform/dbus_values.hpp"

namespace vestrel {

using namespace dbus_values;

namespace {

// The watcher's bus name also serves as its interface name in the calls below.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Generous, as a loaded machine may be slow to answer; a missing watcher answers at once.
constexpr int kBusTimeoutMs = 2000;
// How long the serving thread waits for the bus in one turn, and so how long closing may wait.
constexpr int kServeSliceMs = 100;

// What Introspect returns; it matches the methods serve_item accepts and the properties in
// kItemProperties.
constexpr const char* kItemIntrospection = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
    "<node>"
    " <interface name=\"org.kde.StatusNotifierItem\">"
    "  <method name=\"Activate\"><arg type=\"i\" name=\"x\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"y\" direction=\"in\"/></method>"
    "  <method name=\"SecondaryActivate\"><arg type=\"i\" name=\"x\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"y\" direction=\"in\"/></method>"
    "  <method name=\"ContextMenu\"><arg type=\"i\" name=\"x\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"y\" direction=\"in\"/></method>"
    "  <method name=\"Scroll\"><arg type=\"i\" name=\"delta\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"orientation\" direction=\"in\"/></method>"
    "  <property name=\"Category\" type=\"s\" access=\"read\"/>"
    "  <property name=\"Id\" type=\"s\" access=\"read\"/>"
    "  <property name=\"Title\" type=\"s\" access=\"read\"/>"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>"
    "  <property name=\"WindowId\" type=\"i\" access=\"read\"/>"
    "  <property name=\"IconName\" type=\"s\" access=\"read\"/>"
    "  <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "  <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
    "  <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
    "  <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
    "  <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
    "  <property name=\"Menu\" type=\"o\" access=\"read\"/>"
    " </interface>"
    VESTREL_DBUS_READ_ONLY_PROPERTIES_AND_INTROSPECTION_XML
    "</node>";

// The names given to the properties helper; append_property writes a value for each, with the
// three icon names falling into its last branch.
constexpr std::string_view kItemProperties[] = {"Category",          "Id",       "Title",      "Status",
                                                "WindowId",          "IconName", "IconPixmap", "OverlayIconName",
                                                "AttentionIconName", "ToolTip",  "ItemIsMenu", "Menu"};

// Reads the watcher's IsStatusNotifierHostRegistered through Properties.Get; a failed call, or a
// reply that is not a variant holding a boolean, counts as no host.
bool host_registered(DBusConnection* bus) {
  DbusMessage call(dbus_message_new_method_call(kWatcher, kWatcherPath, DBUS_INTERFACE_PROPERTIES, "Get"));
  if (!call) return false;
  const char* interface = kWatcher;
  const char* property = "IsStatusNotifierHostRegistered";
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  const DbusMessage reply = call_and_wait(bus, call.get(), kBusTimeoutMs);
  if (!reply) return false;
  DBusMessageIter iter;
  DBusMessageIter variant;
  if (!dbus_message_iter_init(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
    return false;
  }
  dbus_message_iter_recurse(&iter, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&variant, &value);
  return value != 0;
}

bool host_present_on(DBusConnection* bus) {
  DbusError error;
  // Checks first that the watcher's name has an owner, so an absent watcher costs no method call.
  return dbus_bus_name_has_owner(bus, kWatcher, error.get()) && host_registered(bus);
}

// The pixels as the item's icon wants them: ARGB32 in network byte order (A, R, G, B per pixel).
std::vector<std::uint8_t> argb_network_order(std::span<const std::uint8_t> rgba) {
  // Moves each pixel's alpha to the front: R, G, B, A bytes 10, 20, 30, 255 become 255, 10, 20,
  // 30.
  std::vector<std::uint8_t> argb(rgba.size());
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

std::string next_service_name() {
  static std::atomic<unsigned> counter{0};
  // The process id keeps names apart between processes and the atomic counter between trays of one
  // process: the first tray of pid 4242 is org.kde.StatusNotifierItem-4242-1.
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// Held behind a pointer because libdbus keeps its address as user data for the object paths and
// the filter, so it must outlive them.
struct StatusNotifierTray::State {
  DbusConnection bus;
  std::string service;
  std::string id;
  std::string title;
  std::vector<std::uint8_t> argb;
  int size = 0;
  std::function<void()> activated;
  std::vector<TrayMenuItem> menu;
  // What create managed to set up, so that the destructor undoes only that.
  bool item_path = false;
  bool menu_path = false;
  bool watching = false;
  std::atomic<bool> stopping{false};
  std::thread serving;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Joining first means no handler runs while the registrations are removed and the fields
    // destroyed; the join waits for the serving loop's current turn to end.
    stopping = true;
    if (serving.joinable()) serving.join();
    if (bus) {
      if (watching) dbus_connection_remove_filter(bus.get(), &on_bus_signal, this);
      if (item_path) dbus_connection_unregister_object_path(bus.get(), kItemPath);
      if (menu_path) dbus_connection_unregister_object_path(bus.get(), kDbusMenuPath);
    }
  }

  // One pixmap of size x size with the ARGB bytes, or an empty array when with_icon is false, as
  // the tool tip gives no image.
  void append_pixmaps(DBusMessageIter* iter, bool with_icon) const {
    DBusMessageIter list;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(iiay)", &list);
    if (with_icon) {
      DBusMessageIter pixmap;
      dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &pixmap);
      append_int32(&pixmap, size);
      append_int32(&pixmap, size);
      DBusMessageIter bytes;
      dbus_message_iter_open_container(&pixmap, DBUS_TYPE_ARRAY, "y", &bytes);
      const std::uint8_t* data = argb.data();
      dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(argb.size()));
      dbus_message_iter_close_container(&pixmap, &bytes);
      dbus_message_iter_close_container(&list, &pixmap);
    }
    dbus_message_iter_close_container(iter, &list);
  }

  // Writes the variant of one of kItemProperties.
  void append_property(DBusMessageIter* iter, std::string_view name) const {
    const auto text = [&](const std::string& value) {
      append_variant(iter, "s", [&](DBusMessageIter* v) { append_string(v, value); });
    };
    if (name == "Category") {
      text("ApplicationStatus");
    } else if (name == "Id") {
      text(id);
    } else if (name == "Title") {
      text(title);
    } else if (name == "Status") {
      text("Active");
    } else if (name == "WindowId") {
      // No window is named.
      append_variant(iter, "i", [](DBusMessageIter* v) { append_int32(v, 0); });
    } else if (name == "IconPixmap") {
      append_variant(iter, "a(iiay)", [&](DBusMessageIter* v) { append_pixmaps(v, true); });
    } else if (name == "ToolTip") {
      // The tool tip's fields: an empty icon name, no pixmaps, the title as its heading and an
      // empty body.
      append_variant(iter, "(sa(iiay)ss)", [&](DBusMessageIter* v) {
        DBusMessageIter tip;
        dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &tip);
        append_string(&tip, "");
        append_pixmaps(&tip, false);
        append_string(&tip, title);
        append_string(&tip, "");
        dbus_message_iter_close_container(v, &tip);
      });
    } else if (name == "ItemIsMenu") {
      append_variant(iter, "b", [](DBusMessageIter* v) { append_bool(v, false); });
    } else if (name == "Menu") {
      // Points the host at the dbusmenu object registered at kDbusMenuPath.
      append_variant(iter, "o", [](DBusMessageIter* v) { append_string(v, kDbusMenuPath, DBUS_TYPE_OBJECT_PATH); });
    } else {  // the icon names: the icon comes as pixels
      text("");
    }
  }

  DbusMessage answer_properties(DBusMessage* message, std::string_view member) const {
    // Properties calls are answered by the shared read-only helper, with the item's interface, its
    // property names and append_property as the source of values.
    return answer_read_only_properties(
        message, member,
        {kItemInterface, kItemProperties,
         [this](DBusMessageIter* out, std::string_view name) { append_property(out, name); },
         "the item's properties are read-only"});
  }

  DBusHandlerResult serve_item(DBusConnection* connection, DBusMessage* message) const {
    // Signals, and calls it does not know, are left unhandled for libdbus.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char* interface_name = dbus_message_get_interface(message);
    const char* member_name = dbus_message_get_member(message);
    if (interface_name == nullptr || member_name == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const std::string_view interface(interface_name);
    const std::string_view member(member_name);
    DbusMessage reply;
    if (interface == kItemInterface) {
      if (member == "Activate") {
        // Runs the click handler on this thread before the reply goes out, so it must return
        // quickly; the other three methods are accepted and answered with an empty reply.
        if (activated) activated();
      } else if (member != "SecondaryActivate" && member != "ContextMenu" && member != "Scroll") {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
      }
      reply.reset(dbus_message_new_method_return(message));
    } else if (interface == DBUS_INTERFACE_PROPERTIES) {
      reply = answer_properties(message, member);
    } else if (interface == DBUS_INTERFACE_INTROSPECTABLE && member == "Introspect") {
      reply.reset(dbus_message_new_method_return(message));
      if (reply) dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &kItemIntrospection, DBUS_TYPE_INVALID);
    } else {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    // A reply that could not be built is reported as lack of memory.
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    // A caller that asked for no reply gets none.
    if (!dbus_message_get_no_reply(message)) dbus_connection_send(connection, reply.get(), nullptr);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  // A watcher that comes (back) on the bus, e.g. after the panel restarted, learns of the item.
  static DBusHandlerResult on_bus_signal(DBusConnection* connection, DBusMessage* message, void* data) {
    // The filter sees every message on the connection and always passes it on, so the object-path
    // handlers still get theirs.
    if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner, DBUS_TYPE_STRING,
                              &new_owner, DBUS_TYPE_INVALID) &&
        std::string_view(name) == kWatcher && *new_owner != '\0') {
      const auto* self = static_cast<const State*>(data);
      DbusMessage call(dbus_message_new_method_call(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem"));
      const char* service_name = self->service.c_str();
      if (call && dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &service_name, DBUS_TYPE_INVALID)) {
        // Sent without waiting for an answer: this runs on the serving thread, which must keep
        // dispatching.
        dbus_message_set_no_reply(call.get(), TRUE);
        dbus_connection_send(connection, call.get(), nullptr);
      }
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  void serve() {
    pthread_setname_np(pthread_self(), "vestrel-tray");
    // Ends when stopping is set, which is checked once per slice, or when read_write_dispatch
    // reports the connection closed.
    while (!stopping.load() && dbus_connection_read_write_dispatch(bus.get(), kServeSliceMs)) {
    }
  }
};

namespace {

// Trampolines from libdbus's C callbacks to the State stored as user data.
DBusHandlerResult on_item_message(DBusConnection* connection, DBusMessage* message, void* data) {
  return static_cast<const StatusNotifierTray::State*>(data)->serve_item(connection, message);
}

DBusHandlerResult on_menu_message(DBusConnection* connection, DBusMessage* message, void* data) {
  return serve_dbus_menu(connection, message, static_cast<const StatusNotifierTray::State*>(data)->menu);
}

// Only the message function is set; nothing runs when a path is unregistered.
const DBusObjectPathVTable kItemVTable = {nullptr, &on_item_message, nullptr, nullptr, nullptr, nullptr};
const DBusObjectPathVTable kMenuVTable = {nullptr, &on_menu_message, nullptr, nullptr, nullptr, nullptr};

bool register_with_watcher(DBusConnection* bus, const std::string& service) {
  DbusMessage call(dbus_message_new_method_call(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem"));
  if (!call) return false;
  const char* name = service.c_str();
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) return false;
  // True when call_and_wait gives back a message.
  return call_and_wait(bus, call.get(), kBusTimeoutMs) != nullptr;
}

}  // namespace

bool status_notifier_host_present(const std::string& bus_address) {
  const DbusConnection bus = open_private_bus(bus_address);
  return bus && host_present_on(bus.get());
}

std::unique_ptr<StatusNotifierTray> StatusNotifierTray::create(StatusNotifierTraySpec spec) {
  // The image must be exactly size x size RGBA: size 22 needs 22 * 22 * 4 = 1936 bytes; the size_t
  // cast keeps the product out of int.
  if (spec.size <= 0 || spec.rgba.size() != static_cast<std::size_t>(spec.size) * spec.size * 4) return nullptr;
  auto state = std::make_unique<State>();
  state->bus = open_private_bus(spec.bus_address);
  // Any early return from here on destroys the State, whose destructor undoes what was already
  // registered.
  if (!state->bus || !host_present_on(state->bus.get())) return nullptr;
  DBusConnection* bus = state->bus.get();

  state->service = next_service_name();
  state->id = std::move(spec.id);
  state->title = std::move(spec.title);
  state->argb = argb_network_order(spec.rgba);
  state->size = spec.size;
  state->activated = std::move(spec.activated);
  state->menu = std::move(spec.menu);

  DbusError error;
  // DO_NOT_QUEUE fails at once when the name is taken, instead of waiting in line; only becoming
  // the primary owner counts.
  if (dbus_bus_request_name(bus, state->service.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, error.get()) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    return nullptr;
  }
  state->item_path = dbus_connection_register_object_path(bus, kItemPath, &kItemVTable, state.get()) != 0;
  state->menu_path = dbus_connection_register_object_path(bus, kDbusMenuPath, &kMenuVTable, state.get()) != 0;
  if (!state->item_path || !state->menu_path) return nullptr;
  // The match makes the bus deliver the watcher's NameOwnerChanged signals to this connection,
  // where on_bus_signal picks them out.
  dbus_bus_add_match(bus,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                     error.get());
  if (error.is_set()) return nullptr;
  state->watching = dbus_connection_add_filter(bus, &State::on_bus_signal, state.get(), nullptr) != 0;
  // Calls that come in meanwhile wait in the connection's queue for the serving thread.
  if (!register_with_watcher(bus, state->service)) return nullptr;
  try {
    // The thread gets a raw pointer; the State stays alive until ~State has joined it.
    state->serving = std::thread([raw = state.get()] { raw->serve(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<StatusNotifierTray>(new StatusNotifierTray(std::move(state)));
}

StatusNotifierTray::StatusNotifierTray(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete; ~State stops the thread and releases the registrations.
StatusNotifierTray::~StatusNotifierTray() = default;

const std::string& StatusNotifierTray::service_name() const { return state_->service; }

}  // namespace vestrel
