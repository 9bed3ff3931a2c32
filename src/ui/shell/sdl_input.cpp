/*
 * Translates SDL3 events into InputFeeder calls. Keys go through a fixed keycode-to-toolkit
 * mapping, text and pointer events are passed on, and focus changes are reported. The modifier
 * state is sent before each key, so the toolkit sees Ctrl held even when only the letter's event
 * is fed. Events it does not translate return false, so callers may handle them.
 */
#include "ui/shell/sdl_input.hpp"

#include <SDL3/SDL_keycode.h>

#include <cfloat>

namespace vestrel::ui {
namespace {

ImGuiKey to_imgui_key(SDL_Keycode key) {
  // Letters, digits and F1-F12 are contiguous in both enumerations, so an offset maps them: SDLK_C
  // is two past SDLK_A, which gives ImGuiKey_C.
  if (key >= SDLK_A && key <= SDLK_Z) return static_cast<ImGuiKey>(ImGuiKey_A + static_cast<int>(key - SDLK_A));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<ImGuiKey>(ImGuiKey_0 + static_cast<int>(key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<ImGuiKey>(ImGuiKey_F1 + static_cast<int>(key - SDLK_F1));
  switch (key) {
    case SDLK_TAB: return ImGuiKey_Tab;
    case SDLK_LEFT: return ImGuiKey_LeftArrow;
    case SDLK_RIGHT: return ImGuiKey_RightArrow;
    case SDLK_UP: return ImGuiKey_UpArrow;
    case SDLK_DOWN: return ImGuiKey_DownArrow;
    case SDLK_PAGEUP: return ImGuiKey_PageUp;
    case SDLK_PAGEDOWN: return ImGuiKey_PageDown;
    case SDLK_HOME: return ImGuiKey_Home;
    case SDLK_END: return ImGuiKey_End;
    case SDLK_INSERT: return ImGuiKey_Insert;
    case SDLK_DELETE: return ImGuiKey_Delete;
    case SDLK_BACKSPACE: return ImGuiKey_Backspace;
    case SDLK_SPACE: return ImGuiKey_Space;
    case SDLK_RETURN: return ImGuiKey_Enter;
    case SDLK_KP_ENTER: return ImGuiKey_KeypadEnter;
    case SDLK_ESCAPE: return ImGuiKey_Escape;
    case SDLK_COMMA: return ImGuiKey_Comma;  // Ctrl+, opens the settings page
    case SDLK_LCTRL: return ImGuiKey_LeftCtrl;
    case SDLK_RCTRL: return ImGuiKey_RightCtrl;
    case SDLK_LSHIFT: return ImGuiKey_LeftShift;
    case SDLK_RSHIFT: return ImGuiKey_RightShift;
    case SDLK_LALT: return ImGuiKey_LeftAlt;
    case SDLK_RALT: return ImGuiKey_RightAlt;
    case SDLK_LGUI: return ImGuiKey_LeftSuper;
    case SDLK_RGUI: return ImGuiKey_RightSuper;
    // Keys outside this list, such as F13, keypad digits or punctuation other than the comma,
    // produce no key event; their typed characters still arrive as text input.
    default: return ImGuiKey_None;
  }
}

}  // namespace

bool feed_sdl_event(InputFeeder& feeder, const SDL_Event& event) {
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: {
      const SDL_Keymod mod = event.key.mod;
      // The modifiers come from the event's own mod state, for releases as well as presses.
      feeder.modifiers((mod & SDL_KMOD_CTRL) != 0, (mod & SDL_KMOD_SHIFT) != 0, (mod & SDL_KMOD_ALT) != 0,
                       (mod & SDL_KMOD_GUI) != 0);
      const ImGuiKey key = to_imgui_key(event.key.key);
      // Unmapped keys still refresh the modifiers above and count as handled.
      if (key != ImGuiKey_None) feeder.key(key, event.type == SDL_EVENT_KEY_DOWN);
      return true;
    }
    case SDL_EVENT_TEXT_INPUT:
      if (event.text.text != nullptr) feeder.text(event.text.text);
      return true;
    case SDL_EVENT_MOUSE_MOTION:
      feeder.mouse_position(ImVec2(event.motion.x, event.motion.y));
      return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      // Only the left, right and middle buttons map, to toolkit buttons 0, 1 and 2; other buttons
      // are dropped but still count as handled.
      const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                         : event.button.button == SDL_BUTTON_RIGHT ? 1
                         : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                    : -1;
      if (button < 0) return true;
      // The button's position is sent first, so the click lands where the button went down even
      // when no motion event came before it.
      feeder.mouse_position(ImVec2(event.button.x, event.button.y));
      feeder.mouse_button(button, event.type == SDL_EVENT_MOUSE_BUTTON_DOWN);
      return true;
    }
    case SDL_EVENT_MOUSE_WHEEL:
      // Horizontal wheel is negated because SDL's positive x scrolls right, while the toolkit's
      // positive horizontal wheel scrolls left.
      feeder.mouse_wheel(-event.wheel.x, event.wheel.y);
      return true;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      // -FLT_MAX on both axes is the toolkit's value for no pointer, so hovering ends when the
      // pointer leaves the window.
      feeder.mouse_position(ImVec2(-FLT_MAX, -FLT_MAX));
      return true;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      feeder.focus(event.type == SDL_EVENT_WINDOW_FOCUS_GAINED);
      return true;
    default:
      return false;
  }
}

}  // namespace vestrel::ui
