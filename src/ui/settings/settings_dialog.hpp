#pragma once
// What the settings page hands back to the central view each frame: whether a stored setting
// changed (the view then rewrites "settings.json" once), and the open confirmation, which the
// view keeps from frame to frame and shows over the page.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vestrel::ui {

struct SettingsDialog {
  struct NewRecoveryKit {};
  struct SignOut {};
  struct DeleteAccount {
    std::string typed_word;  // the confirmation field's text
  };

  using Value = std::variant<NewRecoveryKit, SignOut, DeleteAccount>;
  Value value;

  template <class Kind>
    requires std::is_constructible_v<Value, Kind&&> && (!std::is_same_v<std::remove_cvref_t<Kind>, SettingsDialog>)
  SettingsDialog(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  template <class Kind>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<Kind>(value);
  }
};

struct SettingsPageResult {
  bool settings_changed = false;  // reset before every frame; set by a change of a stored setting
  std::optional<SettingsDialog> dialog;
};

}  // namespace vestrel::ui
