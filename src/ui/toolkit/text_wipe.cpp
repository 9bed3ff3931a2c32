#include "ui/toolkit/text_wipe.hpp"

namespace vestrel::ui {
namespace {

// Zero-fills the undo room not in use: the characters of records undone past or dropped, and
// all of it once the editor has been taken over (its records start again from empty).
void wipe_unused_undo_room(ImStb::StbUndoState& undo) noexcept {
  if (undo.redo_char_point > undo.undo_char_point) {
    wipe_bytes(undo.undo_char + undo.undo_char_point,
               sizeof undo.undo_char[0] * static_cast<std::size_t>(undo.redo_char_point - undo.undo_char_point));
  }
}

// The room past the text the editor holds now: a field that took the editor over wrote its text
// from the start, and the rest is what the field before it held.
void wipe_editor_spare_room(ImGuiInputTextState& state) noexcept {
  const auto past = [](auto& v, int length) {
    // The text and its terminator stay; all of it goes when there is no text (-1).
    const int keep = length < 0 ? 0 : length < v.Size ? length + 1 : v.Size;
    if (v.Data != nullptr && v.Capacity > keep) {
      wipe_bytes(v.Data + keep, sizeof v.Data[0] * static_cast<std::size_t>(v.Capacity - keep));
    }
  };
  past(state.TextW, state.CurLenW);
  past(state.TextA, state.TextAIsValid ? state.CurLenA : -1);
  wipe_spare_room(state.InitialTextA);
  wipe_unused_undo_room(state.Stb.undostate);
}

// The copy an editor leaves when its field gives up the focus.
void wipe_left_copy(ImGuiContext& g) noexcept {
  ImGuiInputTextDeactivatedState& left = g.InputTextDeactivatedState;
  wipe_storage(left.TextA);
  left.TextA.resize(0);
  left.ID = 0;
}

}  // namespace

void wipe_editor_copies(ImGuiInputTextState& state) noexcept {
  wipe_storage(state.TextW);
  wipe_storage(state.TextA);
  wipe_storage(state.InitialTextA);
  ImStb::StbUndoState& undo = state.Stb.undostate;
  wipe_bytes(&undo, sizeof undo);
  // An empty record, as a new editor's.
  undo.redo_point = IMSTB_TEXTEDIT_UNDOSTATECOUNT;
  undo.redo_char_point = IMSTB_TEXTEDIT_UNDOCHARCOUNT;
  state.CurLenA = 0;
  state.CurLenW = 0;
  state.TextAIsValid = false;
  // The next field with the same identity takes this record over as it is: a scroll left from the
  // wiped text would shift its hint out of sight.
  state.ScrollX = 0.0f;
  state.Stb.cursor = state.Stb.select_start = state.Stb.select_end = 0;
}

void wipe_editor_state(ImGuiContext& g) noexcept {
  wipe_editor_copies(g.InputTextState);
  wipe_left_copy(g);
}

void wipe_text_leftovers(ImGuiContext& g) noexcept {
  ImGuiInputTextState& editor = g.InputTextState;
  if (editor.ID != 0 && editor.ID != g.ActiveId && (editor.Flags & kSecretEditorFlags) != 0) {
    wipe_editor_copies(editor);
    editor.ID = 0;
  } else {
    wipe_editor_spare_room(editor);
  }
  wipe_left_copy(g);
  wipe_spare_room(g.IO.InputQueueCharacters);
  wipe_spare_room(g.InputEventsQueue);
  for (ImGuiInputEvent& event : g.InputEventsTrail) {
    if (event.Type == ImGuiInputEventType_Text) event.Text.Char = 0;
  }
}

}  // namespace vestrel::ui
