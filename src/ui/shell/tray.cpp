/*
 * Builds the tray item's description and turns each menu choice or icon click into a request flag
 * in the shared UI state, followed by a repaint wake-up. program_tray_spec wraps
 * on_tray_menu_choice in closures that copy the shared handle and the notifier, and the tray item
 * calls them. Tray::create hands that spec to StatusNotifierTray and keeps the item only when
 * creation succeeds.
 */
#include "ui/shell/tray.hpp"

#include <utility>

namespace vestrel::ui {

void on_tray_menu_choice(SharedUi& shared, const RepaintNotifier& repaint, TrayChoice choice) {
  {
    // The lock lives only in this block, so it is released before the wake-up is sent.
    auto state = shared.lock();
    switch (choice) {
      case TrayChoice::Open: state->show_requested = true; break;
      case TrayChoice::Lock: state->lock_requested = true; break;
      case TrayChoice::Quit: state->quit_requested = true; break;
    }
  }
  repaint.notify();
}

void on_tray_click(SharedUi& shared, const RepaintNotifier& repaint) {
  on_tray_menu_choice(shared, repaint, TrayChoice::Open);
}

StatusNotifierTraySpec program_tray_spec(std::span<const std::uint8_t> rgba, int size, SharedUiHandle shared,
                                         RepaintNotifier repaint, std::string bus_address) {
  // Makes one handler per menu entry, each holding its own copies of the handle and the notifier.
  const auto choose = [shared, repaint](TrayChoice choice) {
    return [shared, repaint, choice] { on_tray_menu_choice(*shared, repaint, choice); };
  };
  StatusNotifierTraySpec spec;
  spec.id = "vestrel";
  spec.title = "Vestrel";
  spec.rgba = rgba;
  spec.size = size;
  spec.activated = [shared, repaint] { on_tray_click(*shared, repaint); };
  spec.menu = {{"Abrir o Vestrel", choose(TrayChoice::Open)},
               {"Bloquear", choose(TrayChoice::Lock)},
               {"", {}},
               {"Sair do Vestrel", choose(TrayChoice::Quit)}};
  spec.bus_address = std::move(bus_address);
  return spec;
}

std::unique_ptr<Tray> Tray::create(std::span<const std::uint8_t> rgba, int size, SharedUiHandle shared,
                                   RepaintNotifier repaint) {
  // The bus address is left at its default here.
  auto item = StatusNotifierTray::create(program_tray_spec(rgba, size, std::move(shared), std::move(repaint)));
  if (!item) return nullptr;
  return std::unique_ptr<Tray>(new Tray(std::move(item)));
}

Tray::~Tray() = default;

}  // namespace vestrel::ui
