#pragma once
// What a panel does with a tray icon, as a test's own bus connection: reads the item's properties,
// clicks it, reads the menu's layout and sends its events. Every call waits for the answer.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus_handles.hpp"

namespace vestrel::test_support {

struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// One item of a menu layout; the values of boolean properties read "true" / "false".
struct TrayMenuEntry {
  std::int32_t id = 0;
  std::map<std::string, std::string> properties;
};

class BusClient {
 public:
  explicit BusClient(const std::string& bus_address);

  // The reply, or null for an error reply or none.
  DbusMessage call(const std::string& service, const char* path, const char* interface, const char* method,
                   const std::function<void(DBusMessageIter*)>& write_args = {});

  [[nodiscard]] bool has_owner(const std::string& name);
  // A string or object-path property of the item (/StatusNotifierItem).
  std::optional<std::string> item_text(const std::string& service, const char* name);
  std::optional<bool> item_flag(const std::string& service, const char* name);
  std::vector<TrayPixmap> item_icon(const std::string& service);
  bool item_call(const std::string& service, const char* method);  // Activate, SecondaryActivate, ...

  // The root's children as GetLayout(0, -1, []) gives them.
  std::vector<TrayMenuEntry> menu_layout(const std::string& service);
  bool menu_event(const std::string& service, std::int32_t id, const char* event);

 private:
  DbusConnection bus_;
};

}  // namespace vestrel::test_support
