// The program's window on a real X display (runs under Xvfb with VESTREL_XVFB=1).
#include "ui/shell/app_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/ui/sdl_heap_watch.hpp"
#include "support/ui/toolkit_heap.hpp"
#include "ui/shell/sdl_clipboard.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {
namespace {

// A hidden window, with the OpenGL 2.1 renderer where 3.3 cannot start.
std::optional<AppWindow> open_hidden_window(Ui& ui) {
  WindowOptions options;
  options.visible = false;
  options.vsync = false;
  std::string error;
  std::optional<AppWindow> window = AppWindow::open(ui, options, Renderer::OpenGl3, error);
  if (!window) {
    auto fallback = AppWindow::open(ui, options, Renderer::OpenGl2, error);
    EXPECT_TRUE(fallback) << error;
    if (fallback) window.emplace(std::move(*fallback));
  }
  return window;
}

// SDL holds the screen saver off by default while a window is open (on X11 by resetting the
// server's idle timer every 30 s), which blinds the idle auto-lock and the desktop's own lock.
TEST(AppWindowXvfb, LeavesTheDesktopScreenSaverOn) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  Fonts fonts;
  Ui ui(fonts);
  const std::optional<AppWindow> window = open_hidden_window(ui);
  ASSERT_TRUE(window);
  EXPECT_TRUE(SDL_ScreenSaverEnabled());
}

// Ctrl+V in a secret field or the link box: SDL's copy of the clipboard text is wiped and freed
// once the frame that pasted it has ended, and the toolkit keeps no piece of it once the field is
// left.
TEST(AppWindowXvfb, APastedSecretLeavesNoPieceInSdlsHeapOnceItsFrameHasEnded) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  constexpr std::string_view kSecret = "BMYFK6U7YTUQ4M2YPWRMP3ARGZNYBJOK54KDSXUDVDG7EFZ4MGDKXUHV";
  // Built in one buffer: a temporary freed unwiped could come back as an uninitialised block of the
  // toolkit's.
  std::string link;
  link.reserve(128);
  link.append("otpauth://totp/Paste:p@example.com?secret=").append(kSecret).append("&issuer=Paste");
  const struct {
    const char* name;
    std::string_view pasted;
    std::function<void(Ui&, SecretBytes&)> field;
  } targets[] = {
      {"the secret field", kSecret,
       [](Ui& ui, SecretBytes& text) { (void)text_field(ui, palette_for(true), text, "Segredo", true, 300.0f); }},
      {"the link box", link, [](Ui&, SecretBytes& text) { (void)secret_text_box("##link", text, ImVec2(300, 80)); }},
  };
  test_support::ToolkitHeapWatch heap;  // before the context: its blocks are seen too
  Fonts fonts;
  Ui ui(fonts);
  std::optional<AppWindow> window = open_hidden_window(ui);
  ASSERT_TRUE(window);
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    // Offered as the program copies a code, from storage that is wiped: SDL_SetClipboardText would
    // keep a copy that SDL frees unwiped once the clipboard changes.
    ASSERT_TRUE(SdlClipboard().write_secret_text(target.pasted)) << SDL_GetError();
    SecretBytes text;
    bool focus = true;
    const auto frame = [&] {
      window->begin_frame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (std::exchange(focus, false)) focus_next_field();
      target.field(ui, text);
      ImGui::End();
      window->end_frame(Color{0, 0, 0, 255});
    };
    frame();
    frame();
    {
      test_support::SdlHeapWatch watch(target.pasted);
      ui.input().modifiers(true, false, false, false);
      frame();  // the toolkit routes Ctrl+V to the field once Ctrl is down
      ui.input().key(ImGuiKey_V, true);
      ui.input().key(ImGuiKey_V, false);
      frame();
      ui.input().modifiers(false, false, false, false);
      frame();
      frame();
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), target.pasted);
      EXPECT_EQ(test_support::SdlHeapWatch::piece_held(), std::nullopt) << "SDL's copy of the pasted text";
      EXPECT_GT(test_support::SdlHeapWatch::frees(), 0);
      EXPECT_EQ(test_support::SdlHeapWatch::dirty_frees(), 0);
    }
    ui.input().key(ImGuiKey_Escape, true);
    ui.input().key(ImGuiKey_Escape, false);
    frame();
    frame();
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
    EXPECT_EQ(heap.piece_held(target.pasted), std::nullopt);
  }
}

}  // namespace
}  // namespace vestrel::ui
