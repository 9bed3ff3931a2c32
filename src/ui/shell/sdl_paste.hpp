#pragma once
// What the toolkit's fields paste (Ctrl+V) comes from SDL's clipboard text through this reader
// instead of the SDL backend's own, which keeps each text until the next paste and then frees it
// unwiped. A pasted text may be a link or a secret: it is zero-filled before SDL frees it, as soon
// as the frame that asked for it has ended, and when the reader goes.
#include <imgui.h>

#include "ui/shell/sdl_secret_block.hpp"

struct ImGuiContextHook;

namespace vestrel::ui {

class SdlPasteReader {
 public:
  // Becomes the clipboard reader of `context`; made after the SDL backend has started (which
  // installs its own reader).
  explicit SdlPasteReader(ImGuiContext* context);
  SdlPasteReader(const SdlPasteReader&) = delete;
  SdlPasteReader& operator=(const SdlPasteReader&) = delete;
  // Puts back the reader it replaced.
  ~SdlPasteReader();

 private:
  static const char* read(void* self);
  static void frame_ended(ImGuiContext* context, ImGuiContextHook* hook);

  ImGuiContext* context_;
  ImGuiID hook_ = 0;
  const char* (*replaced_)(void*) = nullptr;
  void* replaced_data_ = nullptr;
  SdlSecretBlock text_;  // SDL's copy of the last text read in this frame
};

}  // namespace vestrel::ui
