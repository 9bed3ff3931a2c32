#pragma once
// The desktop's side of the theme: the colour scheme it reports, and the title bar variant the
// window asks for (_GTK_THEME_VARIANT, read by GTK-based window managers).
#include <SDL3/SDL_video.h>

#include "ui/theme/theme.hpp"

namespace vestrel::ui {

[[nodiscard]] SystemTheme desktop_system_theme();
// Sets or replaces the X11 property; does nothing on other window systems.
void set_title_bar_variant(SDL_Window* window, bool dark);

}  // namespace vestrel::ui
