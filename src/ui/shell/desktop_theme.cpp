/*
 * Reports the desktop's light or dark preference as SDL sees it, and asks X11 window managers to
 * draw a window's title bar light or dark by writing a UTF-8 string property on the window's X11
 * handle.
 */
#include "ui/shell/desktop_theme.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace vestrel::ui {

SystemTheme desktop_system_theme() {
  // Any other answer from SDL, including no known preference, becomes Unknown.
  switch (SDL_GetSystemTheme()) {
    case SDL_SYSTEM_THEME_LIGHT: return SystemTheme::Light;
    case SDL_SYSTEM_THEME_DARK: return SystemTheme::Dark;
    default: return SystemTheme::Unknown;
  }
}

void set_title_bar_variant(SDL_Window* window, bool dark) {
  if (window == nullptr) return;
  const SDL_PropertiesID props = SDL_GetWindowProperties(window);
  auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
  const auto xwindow = static_cast<Window>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  // Without both an X11 display and an X11 window, as on other window systems, nothing is written.
  if (display == nullptr || xwindow == 0) return;
  const Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const char* value = dark ? "dark" : "light";
  // Format 8 with the string's length and no terminator; PropModeReplace overwrites any earlier
  // variant, so switching back and forth leaves a single value.
  XChangeProperty(display, xwindow, variant, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                  static_cast<int>(std::strlen(value)));
  XFlush(display);
}

}  // namespace vestrel::ui
