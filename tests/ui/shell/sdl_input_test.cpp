#include "ui/shell/sdl_input.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace vestrel::ui {
namespace {

// The keys the program's shortcuts and widgets read reach the toolkit as those keys, with Ctrl
// held as it is for the shortcuts.
TEST(SdlInput, ShortcutKeysReachTheToolkit) {
  struct Case {
    SDL_Keycode sdl;
    ImGuiKey expected;
  };
  const std::vector<Case> cases = {
      {SDLK_COMMA, ImGuiKey_Comma}, {SDLK_L, ImGuiKey_L},           {SDLK_N, ImGuiKey_N},
      {SDLK_F, ImGuiKey_F},         {SDLK_ESCAPE, ImGuiKey_Escape}, {SDLK_RETURN, ImGuiKey_Enter},
  };
  for (const Case& c : cases) {
    ImGuiContext* context = ImGui::CreateContext();
    InputFeeder feeder;
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = c.sdl;
    event.key.mod = SDL_KMOD_LCTRL;
    event.key.down = true;
    ASSERT_TRUE(feed_sdl_event(feeder, event));
    feeder.apply(ImGui::GetIO());
    bool found = false;
    for (const ImGuiInputEvent& queued : context->InputEventsQueue) {
      if (queued.Type == ImGuiInputEventType_Key && queued.Key.Key == c.expected && queued.Key.Down) found = true;
    }
    EXPECT_TRUE(found) << "SDL key " << c.sdl;
    ImGui::DestroyContext(context);
  }
}

}  // namespace
}  // namespace vestrel::ui
