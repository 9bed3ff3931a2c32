#pragma once
// The tray icon with its menu ("Abrir o Vestrel", "Bloquear", "Sair do Vestrel"), through SDL3's
// tray. SDL cannot tell whether any tray host shows the icon, so the icon is made only when the
// session bus has a StatusNotifierWatcher with a registered host; without one the program acts
// as if it had no tray icon (closing the window ends it). The menu's handlers only leave requests
// in SharedUiState and wake the window; the frame acts on them.
#include <cstdint>
#include <memory>
#include <span>

#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"

struct SDL_Tray;

namespace vestrel::ui {

// Whether a StatusNotifierWatcher with a registered host is on the session bus.
[[nodiscard]] bool status_notifier_host_present();

// The three menu actions, as the menu runs them.
enum class TrayChoice { Open, Lock, Quit };
void on_tray_menu_choice(SharedUi& shared, const RepaintNotifier& repaint, TrayChoice choice);

class Tray {
 public:
  // None when there is no tray host or the icon cannot be made. `rgba` holds size x size pixels.
  static std::unique_ptr<Tray> create(std::span<const std::uint8_t> rgba, int size, SharedUiHandle shared,
                                      RepaintNotifier repaint);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

 private:
  struct Handlers {
    SharedUiHandle shared;
    RepaintNotifier repaint;
  };
  Tray() = default;
  SDL_Tray* tray_ = nullptr;
  Handlers handlers_;
};

}  // namespace vestrel::ui
