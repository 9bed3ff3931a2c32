#pragma once
// Turns the window system's events into InputFeeder calls, so the window and the headless test
// frames drive the toolkit the same way.
#include <SDL3/SDL_events.h>

#include "ui/toolkit/input_feeder.hpp"

namespace vestrel::ui {

// Feeds keyboard, text, pointer and focus events; returns false for events it does not handle.
bool feed_sdl_event(InputFeeder& feeder, const SDL_Event& event);

}  // namespace vestrel::ui
