#pragma once
// The toolkit's own copies of typed text, and their wiping. One editor per context holds the text
// of whichever field has the focus: the text as wide characters and as UTF-8, the text the field
// had when it took the focus, and an undo record of deleted characters. A field that takes the
// editor over writes its own text from the start of those buffers and leaves the rest of them
// as it was, so what the field before it held stays in the room past the new text. The input
// queues likewise keep typed characters in the room they emptied.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>

#include "base/wipe.hpp"

namespace vestrel::ui {

// The editor flags that mark a field holding a secret: its editor's copies of the text are wiped
// when the field gives up the focus, and at the end of every frame in which it is not active.
inline constexpr ImGuiInputTextFlags kSecretEditorFlags = ImGuiInputTextFlags_Password | ImGuiInputTextFlags_NoUndoRedo;

// Zero-fills a toolkit vector's whole storage, up to its capacity.
template <class T>
void wipe_storage(ImVector<T>& v) noexcept {
  if (v.Data != nullptr) wipe_bytes(v.Data, sizeof(T) * static_cast<std::size_t>(v.Capacity));
}

// Zero-fills the room past a toolkit vector's size.
template <class T>
void wipe_spare_room(ImVector<T>& v) noexcept {
  if (v.Capacity > v.Size) wipe_bytes(v.Data + v.Size, sizeof(T) * static_cast<std::size_t>(v.Capacity - v.Size));
}

// Clears the editor's copies of its text, up to the capacity of their buffers: the text, the text
// it had when it took the focus and the undo record.
void wipe_editor_copies(ImGuiInputTextState& state) noexcept;

// The editor's copies (wipe_editor_copies) and the copy it left when its field gave up the focus.
void wipe_editor_state(ImGuiContext& g) noexcept;

// What the toolkit keeps of typed text once a frame is over: the editor's copies when they belong
// to a secret field that is no longer active (its screen or sheet may be gone); the room past the
// text the editor holds now, and the undo room not in use, where a secret field it was taken over
// from left its text; the copy an editor leaves when it gives up the focus (only needed by
// editors whose caller keeps no text of its own, which none of the program's do); and the
// characters of the input queues, whose emptied room still holds them.
void wipe_text_leftovers(ImGuiContext& g) noexcept;

}  // namespace vestrel::ui
