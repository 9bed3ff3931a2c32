#pragma once
// The program's tray icon with its menu ("Abrir o Vestrel", "Bloquear", "Sair do Vestrel"), as a
// StatusNotifierItem of our own (platform/status_notifier_tray.hpp). The icon is made only when
// the session bus has a StatusNotifierWatcher with a registered host; without one the program acts
// as if it had no tray icon (closing the window ends it). A left click on the icon shows the window
// like "Abrir o Vestrel". The handlers run on the tray's own thread and only leave requests in
// SharedUiState and wake the window; the frame acts on them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "platform/status_notifier_tray.hpp"

namespace vestrel::ui {

// The three menu actions, as the menu runs them (a left click on the icon is Open).
enum class TrayChoice { Open, Lock, Quit };
void on_tray_menu_choice(SharedUi& shared, const RepaintNotifier& repaint, TrayChoice choice);
// A left click on the icon (the item's Activate): asks for the window like "Abrir o Vestrel".
// The item calls it by reference for every click, so it also stands for on_tray_click_once, the
// consuming form of a handler called once: the handles it holds are released with the tray.
void on_tray_click(SharedUi& shared, const RepaintNotifier& repaint);

// The icon's description: title, `rgba` (size x size pixels), the menu and its handlers. The
// handlers keep `shared` and `repaint` alive for as long as the tray exists.
[[nodiscard]] StatusNotifierTraySpec program_tray_spec(std::span<const std::uint8_t> rgba, int size,
                                                       SharedUiHandle shared, RepaintNotifier repaint,
                                                       std::string bus_address = {});

class Tray {
 public:
  // None when there is no tray host or the icon cannot be made. `rgba` holds size x size pixels.
  static std::unique_ptr<Tray> create(std::span<const std::uint8_t> rgba, int size, SharedUiHandle shared,
                                      RepaintNotifier repaint);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

 private:
  explicit Tray(std::unique_ptr<StatusNotifierTray> item) : item_(std::move(item)) {}
  std::unique_ptr<StatusNotifierTray> item_;
};

}  // namespace vestrel::ui
