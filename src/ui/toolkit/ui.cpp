#include "ui/toolkit/ui.hpp"

#include <algorithm>
#include <cmath>

namespace vestrel::ui {

Ui::Ui(Fonts& fonts) : fonts_(fonts) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext(&fonts.atlas());
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // The program keeps only its own data files: no layout ini, no log.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigInputTrickleEventQueue = true;
  io.FontDefault = fonts.body();
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

Ui::~Ui() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  // The editor's copy of the last active field may hold a secret.
  ImGuiInputTextState& state = context_->InputTextState;
  if (!state.TextW.empty()) std::fill(state.TextW.begin(), state.TextW.end(), 0);
  if (!state.TextA.empty()) std::fill(state.TextA.begin(), state.TextA.end(), 0);
  if (!state.InitialTextA.empty()) std::fill(state.InitialTextA.begin(), state.InitialTextA.end(), 0);
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

void Ui::begin_frame() {
  ImGui::SetCurrentContext(context_);
  fonts_.refresh();
  input_.apply(ImGui::GetIO());
  nodes_.clear();
  auto_counters_.clear();
  repaint_requested_ = false;
  ImGui::NewFrame();
}

void Ui::end_frame() {
  ImGui::Render();
  for (const AccessNode& node : nodes_) {
    fonts_.note(node.name);
    fonts_.note(node.value);
  }
  // The field being edited draws its own copy: what was typed or pasted into it. A masked field
  // draws only bullets, so its text is never looked at.
  const ImGuiInputTextState& state = context_->InputTextState;
  if (state.ID != 0 && context_->ActiveId == state.ID && (state.Flags & ImGuiInputTextFlags_Password) == 0) {
    const int length = std::clamp(state.CurLenW, 0, state.TextW.Size);
    fonts_.note(std::span<const ImWchar>(state.TextW.Data, static_cast<std::size_t>(length)));
  }
  if (fonts_.has_pending()) repaint_requested_ = true;
}

float Ui::animate(ImGuiID id, float target, float seconds) {
  const double now = ImGui::GetTime();
  auto [it, inserted] = animations_.try_emplace(id, Animation{target, target, now, seconds});
  Animation& a = it->second;
  auto value_at = [&](double t) {
    if (a.seconds <= 0.0f) return a.target;
    const float step = static_cast<float>((t - a.start) / a.seconds);
    return a.target > a.from ? std::min(a.target, a.from + step) : std::max(a.target, a.from - step);
  };
  if (!inserted && a.target != target) {
    a.from = value_at(now);
    a.target = target;
    a.start = now;
    a.seconds = seconds;
  }
  const float value = value_at(now);
  if (value != a.target) repaint_requested_ = true;
  return value;
}

ImGuiID Ui::auto_id(const char* salt) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const int count = auto_counters_[window->ID]++;
  const ImGuiID scope = window->IDStack.back();
  return ImHashStr(salt, 0, ImHashData(&count, sizeof count, scope));
}

ImGuiID Ui::window_key(ImGuiID id) {
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  const ImGuiID seed = window != nullptr ? window->ID : 0;
  return ImHashData(&id, sizeof id, seed);
}

}  // namespace vestrel::ui
