#pragma once
// Which look applies this frame, and the toolkit's style for it. The style (standard widgets'
// colours, spacing, rounding, fonts) is rebuilt only when the resolved look flips, and the
// window's title bar follows it.
#include <functional>
#include <optional>

#include "app/theme_choice.hpp"
#include "ui/theme/palette.hpp"

namespace vestrel::ui {

class Fonts;

// What the desktop reports for its colour scheme.
enum class SystemTheme { Light, Dark, Unknown };

// Light and Dark are taken as they are; System follows the desktop, and dark when the desktop
// reports nothing.
[[nodiscard]] bool resolve_dark(ThemeChoice choice, SystemTheme reported);

// The toolkit's style for a palette: the standard dark or light look with the window's own
// colours, spacing and rounding. Colours are converted to the renderer's straight alpha here.
void apply_style(const Palette& palette, Fonts& fonts);

class ThemeTracker {
 public:
  // Called on a rebuild with the new flag, e.g. to set the window's title bar variant.
  using TitleBarHook = std::function<void(bool dark)>;

  // Resolves the look, rebuilds the style when it differs from the last rebuild (always on
  // the first call), and returns the frame's palette. `system_theme` is asked only for
  // ThemeChoice::System.
  const Palette& update(ThemeChoice choice, const std::function<SystemTheme()>& system_theme, Fonts& fonts,
                        const TitleBarHook& title_bar = {});

  // The flag of the last rebuild; unset before the first.
  [[nodiscard]] std::optional<bool> dark() const { return dark_; }
  // The background of the last rebuild's look; the dark one before the first rebuild.
  [[nodiscard]] Color clear_color() const { return palette_for(dark_.value_or(true)).bg; }
  [[nodiscard]] int rebuild_count() const { return rebuilds_; }

 private:
  std::optional<bool> dark_;
  int rebuilds_ = 0;
};

}  // namespace vestrel::ui
