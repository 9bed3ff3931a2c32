#include "ui/shell/app_window.hpp"

#include <gtest/gtest.h>

namespace vestrel::ui {
namespace {

TEST(ShowWindow, NeverRestoresAMaximisedWindowThatIsNotMinimised) {
  const struct {
    SDL_WindowFlags flags;
    bool restores;
    const char* what;
  } cases[] = {
      {SDL_WINDOW_MINIMIZED, true, "minimised"},
      {SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED, true, "minimised from maximised"},
      {SDL_WINDOW_MAXIMIZED, false, "maximised"},
      {SDL_WINDOW_HIDDEN | SDL_WINDOW_MAXIMIZED, false, "hidden to the tray while maximised"},
      {SDL_WINDOW_HIDDEN, true, "hidden"},
      {0, true, "shown, neither minimised nor maximised (only the focus changes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(restore_when_shown(c.flags), c.restores) << c.what;
}

}  // namespace
}  // namespace vestrel::ui
