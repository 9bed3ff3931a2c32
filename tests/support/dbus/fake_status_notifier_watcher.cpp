/*
 * Plays the watcher side of the tray protocol on a private connection to a test bus. The
 * constructor claims the watcher name and path, then starts a thread of its own that dispatches
 * incoming calls until the destructor stops it. Calls arrive through the static on_message
 * trampoline, which hands them to serve. serve records registrations in items_ under mutex_ and
 * answers property reads, while registered_items gives other threads a copy of that list.
 */
#include "support/dbus/fake_status_notifier_watcher.hpp"

#include <string_view>

#include <gtest/gtest.h>

#include "platform/dbus_values.hpp"

namespace vestrel::test_support {
namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";

// All callbacks are empty; the constructor copies this table and fills in only message_function.
const DBusObjectPathVTable kVTable = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& bus_address, bool host_registered)
    : host_registered_(host_registered), bus_(open_private_bus(bus_address)) {
  if (!bus_) {
    ADD_FAILURE() << "the fake watcher cannot reach " << bus_address;
    return;
  }
  DbusError error;
  DBusObjectPathVTable vtable = kVTable;
  vtable.message_function = &FakeStatusNotifierWatcher::on_message;
  // DO_NOT_QUEUE makes the request fail at once when another connection already owns the name,
  // instead of waiting for it. The object path is registered with this as user data, which is how
  // on_message finds the object.
  if (dbus_bus_request_name(bus_.get(), kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, error.get()) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ||
      !dbus_connection_register_object_path(bus_.get(), kPath, &vtable, this)) {
    ADD_FAILURE() << "the fake watcher could not take its name";
    // Dropping the connection makes running() report false.
    bus_.reset();
    return;
  }
  serving_ = std::thread([this] {
    // The 50 ms timeout bounds how long a stop request waits to be seen; the loop also ends when
    // the connection closes.
    while (!stopping_.load() && dbus_connection_read_write_dispatch(bus_.get(), 50)) {
    }
  });
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  stopping_ = true;
  // The thread is joined before the path is unregistered, so serve is no longer running when the
  // registration goes.
  if (serving_.joinable()) serving_.join();
  if (bus_) dbus_connection_unregister_object_path(bus_.get(), kPath);
}

std::vector<std::string> FakeStatusNotifierWatcher::registered_items() const {
  const std::lock_guard lock(mutex_);
  // Returns a copy, since the serving thread may append while the caller reads.
  return items_;
}

DBusHandlerResult FakeStatusNotifierWatcher::on_message(DBusConnection* bus, DBusMessage* message, void* self) {
  return static_cast<FakeStatusNotifierWatcher*>(self)->serve(bus, message);
}

DBusHandlerResult FakeStatusNotifierWatcher::serve(DBusConnection* bus, DBusMessage* message) {
  using namespace dbus_values;
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const std::string_view member = dbus_message_get_member(message);
  DBusMessageIter args;
  dbus_message_iter_init(message, &args);
  DbusMessage reply;
  // A call without a leading string gets InvalidArgs and is not recorded. A name registered twice
  // appears twice.
  if (dbus_message_is_method_call(message, kName, "RegisterStatusNotifierItem")) {
    const auto service = read_string(&args);
    if (service) {
      const std::lock_guard lock(mutex_);
      items_.push_back(*service);
    }
    reply.reset(service ? dbus_message_new_method_return(message)
                        : dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "expected (s)"));
  } else if (dbus_message_has_interface(message, DBUS_INTERFACE_PROPERTIES) && member == "Get") {
    (void)read_string(&args);
    // The first argument, the interface name, was read and ignored, so any interface gets these
    // properties. A missing property name compares unequal to every case and ends in
    // UnknownProperty.
    const auto name = read_string(&args);
    reply.reset(dbus_message_new_method_return(message));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    if (name == "IsStatusNotifierHostRegistered") {
      append_variant(&out, "b", [&](DBusMessageIter* v) { append_bool(v, host_registered_); });
    } else if (name == "ProtocolVersion") {
      append_variant(&out, "i", [](DBusMessageIter* v) { append_int32(v, 0); });
    } else if (name == "RegisteredStatusNotifierItems") {
      // Taken through registered_items, so the list is read under the mutex.
      const auto items = registered_items();
      append_variant(&out, "as", [&](DBusMessageIter* v) {
        DBusMessageIter list;
        dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "s", &list);
        for (const std::string& item : items) append_string(&list, item);
        dbus_message_iter_close_container(v, &list);
      });
    } else {
      reply.reset(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property"));
    }
  } else {
    // Any other method is reported as not handled.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // When the reply could not be allocated, it is reported as out of memory and nothing is sent.
  if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  dbus_connection_send(bus, reply.get(), nullptr);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace vestrel::test_support
