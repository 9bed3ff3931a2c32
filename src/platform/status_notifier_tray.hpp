#pragma once
// A tray icon with a menu on the D-Bus session bus: a StatusNotifierItem (`org.kde.StatusNotifierItem`
// at /StatusNotifierItem) whose menu is exported with `com.canonical.dbusmenu` at /MenuBar, registered
// with the bus's StatusNotifierWatcher. Unlike an AppIndicator it hears a left click on the icon
// (the host calls Activate). A watcher that comes back (a restarted panel) is told of the item again.
//
// The icon exists only while a StatusNotifierWatcher with a registered host is on the bus; without
// one `create` gives nothing, and the caller acts as if there were no tray. The tray owns a private
// bus connection, served by a thread of its own until the tray is destroyed (which closes the
// connection and so drops the icon). The handlers run on that thread, one at a time, before the
// caller's D-Bus call is answered: they must only hand the click over (leave a request, wake the
// window) and never wait for the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vestrel {

struct TrayMenuItem {
  std::string label;              // empty: a separator
  std::function<void()> clicked;  // ignored for a separator
};

struct StatusNotifierTraySpec {
  std::string id;                      // the item's Id, e.g. the program's name in lower case
  std::string title;                   // the item's Title and tool tip
  std::span<const std::uint8_t> rgba;  // size x size pixels, 4 bytes each (R, G, B, A), row by row
  int size = 0;
  std::function<void()> activated;  // a left click on the icon
  std::vector<TrayMenuItem> menu;   // in order, shown on a right click
  std::string bus_address;          // empty: the user's session bus
};

// Whether the bus has a StatusNotifierWatcher that reports a registered host (a panel that shows
// the icons). False when the bus cannot be reached.
[[nodiscard]] bool status_notifier_host_present(const std::string& bus_address = {});

class StatusNotifierTray {
 public:
  // None when the given image is not size x size, there is no watcher with a host, or the item
  // cannot be put on the bus or registered.
  static std::unique_ptr<StatusNotifierTray> create(StatusNotifierTraySpec spec);
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
  ~StatusNotifierTray();

  // The bus name the item is registered under: org.kde.StatusNotifierItem-<pid>-<n>.
  [[nodiscard]] const std::string& service_name() const;

  struct State;

 private:
  explicit StatusNotifierTray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vestrel
