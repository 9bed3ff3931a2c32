#include "ui/shell/tray.hpp"

#include <SDL3/SDL.h>
#include <dbus/dbus.h>

namespace vestrel::ui {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kBusTimeoutMs = 500;

struct Entry {
  SharedUi* shared;
  const RepaintNotifier* repaint;
  TrayChoice choice;
};

bool host_registered(DBusConnection* bus) {
  DBusMessage* call = dbus_message_new_method_call(kWatcher, "/StatusNotifierWatcher",
                                                   "org.freedesktop.DBus.Properties", "Get");
  if (call == nullptr) return false;
  const char* interface = kWatcher;
  const char* property = "IsStatusNotifierHostRegistered";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  bool registered = false;
  if (reply != nullptr) {
    DBusMessageIter iter;
    DBusMessageIter variant;
    if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&iter, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t value = false;
        dbus_message_iter_get_basic(&variant, &value);
        registered = value != 0;
      }
    }
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  return registered;
}

}  // namespace

bool status_notifier_host_present() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(bus, false);
  const bool owned = dbus_bus_name_has_owner(bus, kWatcher, &error);
  dbus_error_free(&error);
  const bool present = owned && host_registered(bus);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return present;
}

void on_tray_menu_choice(SharedUi& shared, const RepaintNotifier& repaint, TrayChoice choice) {
  {
    auto state = shared.lock();
    switch (choice) {
      case TrayChoice::Open: state->show_requested = true; break;
      case TrayChoice::Lock: state->lock_requested = true; break;
      case TrayChoice::Quit: state->quit_requested = true; break;
    }
  }
  repaint.notify();
}

std::unique_ptr<Tray> Tray::create(std::span<const std::uint8_t> rgba, int size, SharedUiHandle shared,
                                   RepaintNotifier repaint) {
  if (rgba.size() != static_cast<std::size_t>(size) * size * 4 || !status_notifier_host_present()) return nullptr;
  SDL_Surface* icon = SDL_CreateSurfaceFrom(size, size, SDL_PIXELFORMAT_RGBA32,
                                            const_cast<std::uint8_t*>(rgba.data()), size * 4);
  if (icon == nullptr) return nullptr;
  SDL_Tray* sdl_tray = SDL_CreateTray(icon, "Vestrel");
  SDL_DestroySurface(icon);
  if (sdl_tray == nullptr) return nullptr;
  std::unique_ptr<Tray> tray(new Tray());
  tray->tray_ = sdl_tray;
  tray->handlers_ = Handlers{std::move(shared), std::move(repaint)};
  SDL_TrayMenu* menu = SDL_CreateTrayMenu(sdl_tray);
  if (menu == nullptr) return tray;
  static Entry entries[3];
  const struct {
    const char* label;
    TrayChoice choice;
  } items[] = {{"Abrir o Vestrel", TrayChoice::Open}, {"Bloquear", TrayChoice::Lock}, {nullptr, TrayChoice::Open},
               {"Sair do Vestrel", TrayChoice::Quit}};
  int handled = 0;
  for (const auto& item : items) {
    SDL_TrayEntry* entry = SDL_InsertTrayEntryAt(menu, -1, item.label, SDL_TRAYENTRY_BUTTON);
    if (entry == nullptr || item.label == nullptr) continue;  // a separator has no handler
    entries[handled] = Entry{tray->handlers_.shared.get(), &tray->handlers_.repaint, item.choice};
    SDL_SetTrayEntryCallback(
        entry,
        [](void* userdata, SDL_TrayEntry*) {
          const auto* e = static_cast<const Entry*>(userdata);
          on_tray_menu_choice(*e->shared, *e->repaint, e->choice);
        },
        &entries[handled]);
    ++handled;
  }
  return tray;
}

Tray::~Tray() {
  if (tray_ != nullptr) SDL_DestroyTray(tray_);
}

}  // namespace vestrel::ui
