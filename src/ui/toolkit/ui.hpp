#pragma once
// One toolkit context and the services the program's widgets rely on:
//  - the animation store: values that move linearly in time towards a target, start at their
//    target the first time they are seen, and ask for frames while they move;
//  - temporary storage per window, by id, for screen state that only lives while it is shown;
//  - the list of accessible nodes the widgets publish each frame;
//  - the input feeder (see input_feeder.hpp).
// The context never writes an ini or log file.
#include <imgui.h>
#include <imgui_internal.h>

#include <any>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/access_node.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/input_feeder.hpp"

namespace vestrel::ui {

// Full sweeps of the widgets' animations, in seconds.
inline constexpr float kHoverFadeSeconds = 0.14f;
inline constexpr float kSwitchSeconds = 0.15f;
inline constexpr float kSegmentSlideSeconds = 0.16f;

class Ui {
 public:
  explicit Ui(Fonts& fonts);
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;
  ~Ui();

  [[nodiscard]] ImGuiContext* context() const { return context_; }
  [[nodiscard]] Fonts& fonts() const { return fonts_; }
  [[nodiscard]] InputFeeder& input() { return input_; }

  // Makes this context current, feeds the queued input and starts a frame. The caller sets the
  // display size and the time step in ImGui::GetIO() first (the platform backend does), and
  // before that bakes the characters the last frame drew without a glyph (`fonts().refresh()`)
  // and uploads the atlas's changed rows: baking is left to the caller so that it happens once,
  // before the upload, and no frame draws from rows the renderer does not hold yet.
  void begin_frame();
  // Ends the frame and builds its draw data.
  void end_frame();
  // True when the frame just ended drew characters that a face has but the atlas lacked: it is
  // not to be shown, but drawn again once they are baked (before the next `begin_frame`), so
  // no missing-glyph box stands in for them. False after a few such frames in a row, so a screen
  // that meets new characters in every frame is still shown.
  [[nodiscard]] bool redraw_before_showing() const { return redraw_; }

  // --- animation store ---------------------------------------------------------------------
  // The value kept under `id`, moving towards `target` at a full 0..1 sweep per `seconds`;
  // the first call for an id returns `target`. Requests another frame while moving.
  float animate(ImGuiID id, float target, float seconds);
  float animate_bool(ImGuiID id, bool on, float seconds) { return animate(id, on ? 1.0f : 0.0f, seconds); }
  // The value kept under `id`, moving linearly from where it is to `target` in `seconds` after
  // each change of target, whatever the distance (a highlight sliding between segments).
  float slide(ImGuiID id, float target, float seconds);

  // --- repaint requests ---------------------------------------------------------------------
  void request_repaint() { repaint_requested_ = true; }
  // True when something drawn in the last frame wants the next one at once.
  [[nodiscard]] bool repaint_requested() const { return repaint_requested_; }

  // --- temporary storage, per window --------------------------------------------------------
  // The value stored under `id` in the current window, created from `initial` when missing or
  // of another type.
  template <class T>
  T& temp(ImGuiID id, T initial = T{}) {
    std::any& slot = temp_[window_key(id)];
    if (T* value = std::any_cast<T>(&slot)) return *value;
    slot = std::move(initial);
    return *std::any_cast<T>(&slot);
  }
  void temp_remove(ImGuiID id) { temp_.erase(window_key(id)); }

  // --- automatic identities --------------------------------------------------------------
  // An identity from the current ID scope, a per-frame counter of this window and `salt`:
  // stable from frame to frame while a screen draws the same widgets in the same order.
  ImGuiID auto_id(const char* salt);

  // --- accessible nodes ---------------------------------------------------------------------
  void publish(AccessNode node) { nodes_.push_back(std::move(node)); }
  // The nodes of the frame in progress, or of the last finished one after end_frame.
  [[nodiscard]] const std::vector<AccessNode>& nodes() const { return nodes_; }

 private:
  struct Animation {
    float from = 0.0f;
    float target = 0.0f;
    double start = 0.0;
    float seconds = 0.0f;
  };
  static ImGuiID window_key(ImGuiID id);
  float advance(ImGuiID id, float target, float seconds, bool whole_move);

  Fonts& fonts_;
  ImGuiContext* context_ = nullptr;
  InputFeeder input_;
  std::unordered_map<ImGuiID, Animation> animations_;
  std::unordered_map<ImGuiID, std::any> temp_;
  std::vector<AccessNode> nodes_;
  std::unordered_map<ImGuiID, int> auto_counters_;
  bool repaint_requested_ = false;
  bool redraw_ = false;
  int redraws_in_a_row_ = 0;
};

}  // namespace vestrel::ui
