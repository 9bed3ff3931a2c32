// The program's window on a real X display (runs under Xvfb with VESTREL_XVFB=1).
#include "ui/shell/app_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace vestrel::ui {
namespace {

// SDL holds the screen saver off by default while a window is open (on X11 by resetting the
// server's idle timer every 30 s), which blinds the idle auto-lock and the desktop's own lock.
TEST(AppWindowXvfb, LeavesTheDesktopScreenSaverOn) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  Fonts fonts;
  Ui ui(fonts);
  WindowOptions options;
  options.visible = false;
  std::string error;
  std::optional<AppWindow> window = AppWindow::open(ui, options, Renderer::OpenGl3, error);
  if (!window) {
    auto fallback = AppWindow::open(ui, options, Renderer::OpenGl2, error);
    ASSERT_TRUE(fallback) << error;
    window.emplace(std::move(*fallback));
  }
  EXPECT_TRUE(SDL_ScreenSaverEnabled());
}

}  // namespace
}  // namespace vestrel::ui
