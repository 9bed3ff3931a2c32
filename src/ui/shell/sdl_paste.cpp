#include "ui/shell/sdl_paste.hpp"

#include <SDL3/SDL.h>
#include <imgui_internal.h>

namespace vestrel::ui {

SdlPasteReader::SdlPasteReader(ImGuiContext* context) : context_(context) {
  ImGuiIO& io = context_->IO;
  replaced_ = io.GetClipboardTextFn;
  replaced_data_ = io.ClipboardUserData;
  io.GetClipboardTextFn = &SdlPasteReader::read;
  io.ClipboardUserData = this;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_EndFramePost;
  hook.Callback = &SdlPasteReader::frame_ended;
  hook.UserData = this;
  hook_ = ImGui::AddContextHook(context_, &hook);
}

SdlPasteReader::~SdlPasteReader() {
  ImGui::RemoveContextHook(context_, hook_);
  ImGuiIO& io = context_->IO;
  io.GetClipboardTextFn = replaced_;
  io.ClipboardUserData = replaced_data_;
}

const char* SdlPasteReader::read(void* self) {
  auto* reader = static_cast<SdlPasteReader*>(self);
  // Replaces (and so wipes) the text of an earlier read in this frame. Without a text SDL gives an
  // empty one.
  reader->text_ = SdlSecretBlock(SDL_GetClipboardText());
  return reader->text_.c_str();
}

void SdlPasteReader::frame_ended(ImGuiContext* /*context*/, ImGuiContextHook* hook) {
  static_cast<SdlPasteReader*>(hook->UserData)->text_ = SdlSecretBlock();
}

}  // namespace vestrel::ui
