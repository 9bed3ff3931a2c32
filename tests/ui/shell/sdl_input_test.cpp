// The window system's key events reach the toolkit as the keys the program's shortcuts ask for.
#include <gtest/gtest.h>

#include "support/ui/frame_harness.hpp"
#include "ui/shell/sdl_input.hpp"

namespace vestrel::ui {
namespace {

TEST(SdlInput, TheShortcutKeysReachTheToolkit) {
  struct Case {
    SDL_Keycode sdl;
    ImGuiKey key;
  };
  const Case cases[] = {{SDLK_L, ImGuiKey_L},         {SDLK_N, ImGuiKey_N},     {SDLK_F, ImGuiKey_F},
                        {SDLK_V, ImGuiKey_V},         {SDLK_COMMA, ImGuiKey_Comma}, {SDLK_INSERT, ImGuiKey_Insert},
                        {SDLK_ESCAPE, ImGuiKey_Escape}};
  test_support::FrameHarness harness;
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sdl));
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = c.sdl;
    event.key.mod = SDL_KMOD_LCTRL;
    event.key.down = true;
    ASSERT_TRUE(feed_sdl_event(harness.ui().input(), event));
    bool down = false;
    bool ctrl = false;
    harness.frame([&] {
      down = ImGui::IsKeyDown(c.key);
      ctrl = ImGui::GetIO().KeyCtrl;
    });
    EXPECT_TRUE(down);
    EXPECT_TRUE(ctrl);
    event.type = SDL_EVENT_KEY_UP;
    event.key.down = false;
    event.key.mod = SDL_KMOD_NONE;
    ASSERT_TRUE(feed_sdl_event(harness.ui().input(), event));
    harness.frame([] {});
  }
}

}  // namespace
}  // namespace vestrel::ui
