#include "ui/toolkit/ui.hpp"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/text_wipe.hpp"
#include "ui/toolkit/wiping_allocator.hpp"

namespace vestrel::ui {

Ui::Ui(Fonts& fonts) : fonts_(fonts) {
  install_wiping_allocator();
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
  wipe_editor_copies(context_->InputTextState);
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

void Ui::begin_frame() {
  ImGui::SetCurrentContext(context_);
  input_.apply(ImGui::GetIO());
  nodes_.clear();
  auto_counters_.clear();
  repaint_requested_ = false;
  ImGui::NewFrame();
}

void Ui::end_frame() {
  ImGui::Render();
  // The toolkit reported the characters it drew without a glyph while the frame was built.
  constexpr int kMostRedrawsInARow = 3;
  redraw_ = fonts_.has_pending() && redraws_in_a_row_ < kMostRedrawsInARow;
  redraws_in_a_row_ = redraw_ ? redraws_in_a_row_ + 1 : 0;
  if (fonts_.has_pending()) repaint_requested_ = true;
  wipe_text_leftovers(*context_);
}

float Ui::animate(ImGuiID id, float target, float seconds) { return advance(id, target, seconds, false); }

float Ui::slide(ImGuiID id, float target, float seconds) { return advance(id, target, seconds, true); }

float Ui::advance(ImGuiID id, float target, float seconds, bool whole_move) {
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
    // The stored time is per unit of distance: an animation sweeps one unit in `seconds`, a slide
    // covers its whole distance in `seconds`.
    const float distance = std::fabs(target - a.from);
    a.seconds = whole_move && distance > 0.0f ? seconds / distance : seconds;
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
