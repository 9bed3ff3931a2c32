#pragma once
// The tray's menu as `com.canonical.dbusmenu` (version 3): a root (id 0) whose children are the
// items in order, item i having id i + 1; an item with an empty label is a separator. A "clicked"
// event on an item runs its handler before the call is answered; other events change nothing.
// The menu never changes, so its layout revision stays 1 and AboutToShow asks for no update.
#include <dbus/dbus.h>

#include <vector>

#include "platform/status_notifier_tray.hpp"

namespace vestrel {

inline constexpr const char* kDbusMenuPath = "/MenuBar";

// Answers a message sent to the menu's object path (the dbusmenu, properties and introspection
// interfaces); anything else is left unhandled.
DBusHandlerResult serve_dbus_menu(DBusConnection* bus, DBusMessage* message, const std::vector<TrayMenuItem>& items);

}  // namespace vestrel
