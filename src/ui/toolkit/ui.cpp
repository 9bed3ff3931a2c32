#include "ui/toolkit/ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/toolkit/wiping_allocator.hpp"

namespace vestrel::ui {

void wipe_editor_copies(ImGuiInputTextState& state) {
  if (!state.TextW.empty()) {
    std::memset(state.TextW.Data, 0, sizeof(ImWchar) * static_cast<std::size_t>(state.TextW.Size));
  }
  if (!state.TextA.empty()) std::memset(state.TextA.Data, 0, static_cast<std::size_t>(state.TextA.Size));
  if (!state.InitialTextA.empty()) {
    std::memset(state.InitialTextA.Data, 0, static_cast<std::size_t>(state.InitialTextA.Size));
  }
  std::memset(&state.Stb.undostate, 0, sizeof state.Stb.undostate);
  state.CurLenA = 0;
  state.CurLenW = 0;
  state.TextAIsValid = false;
  // The next field with the same identity takes this record over as it is: a scroll left from the
  // wiped text would shift its hint out of sight.
  state.ScrollX = 0.0f;
  state.Stb.cursor = state.Stb.select_start = state.Stb.select_end = 0;
}

namespace {

template <class T>
void wipe_spare_room(ImVector<T>& v) {
  if (v.Capacity > v.Size) {
    std::memset(static_cast<void*>(v.Data + v.Size), 0, sizeof(T) * static_cast<std::size_t>(v.Capacity - v.Size));
  }
}

// What the toolkit keeps of typed text once a frame is over: the editor's copies when they
// belong to a secret field that is no longer active (its screen or sheet may be gone), the copy
// an editor leaves when it gives up the focus (only needed by editors whose caller keeps no text
// of its own, which none of the program's do), and the characters of the input queues, whose
// emptied room still holds them.
void wipe_text_leftovers(ImGuiContext& g) {
  ImGuiInputTextState& editor = g.InputTextState;
  if (editor.ID != 0 && editor.ID != g.ActiveId && (editor.Flags & kSecretEditorFlags) != 0) {
    wipe_editor_copies(editor);
    editor.ID = 0;
  }
  ImGuiInputTextDeactivatedState& left = g.InputTextDeactivatedState;
  if (!left.TextA.empty()) std::memset(left.TextA.Data, 0, static_cast<std::size_t>(left.TextA.Size));
  left.TextA.resize(0);
  left.ID = 0;
  wipe_spare_room(g.IO.InputQueueCharacters);
  wipe_spare_room(g.InputEventsQueue);
  for (ImGuiInputEvent& event : g.InputEventsTrail) {
    if (event.Type == ImGuiInputEventType_Text) event.Text.Char = 0;
  }
}

}  // namespace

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
  fonts_.refresh();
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
