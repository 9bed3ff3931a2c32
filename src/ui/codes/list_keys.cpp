/*
 * Turns one frame's arrow and Enter presses into a new selection and an optional account to copy.
 * Positions are looked up in the visible order by id each frame, so the caller keeps no index.
 */
#include "ui/codes/list_keys.hpp"

#include <algorithm>

namespace vestrel::ui {

ListKeyOutcome apply_list_keys(std::span<const Uuid> visible, const std::optional<Uuid>& selected, ListKeyPresses keys,
                               bool search_typed, bool sheet_open) {
  ListKeyOutcome out;
  out.selected = selected;
  const std::size_t n = visible.size();
  // An empty list clears the selection before the sheet check.
  if (n == 0) {
    out.selected.reset();
    return out;
  }
  if (sheet_open) return out;

  std::optional<std::size_t> i;
  if (selected) {
    const auto it = std::find(visible.begin(), visible.end(), *selected);
    if (it != visible.end()) i = static_cast<std::size_t>(it - visible.begin());
  }
  // Both lines start from the same `i`, so Up wins when both keys are pressed. With [A,B,C] and B
  // selected, Down alone gives C, and Down plus Up gives A. A hidden selection has no `i`, so
  // either key jumps to the first row.
  if (keys.down) out.selected = visible[i ? std::min(*i + 1, n - 1) : 0];
  if (keys.up) out.selected = visible[i ? (*i == 0 ? 0 : *i - 1) : 0];
  if (keys.enter) {
    // A hidden selection that stays selected blocks the fallback below, even with one visible row.
    if (out.selected) {
      if (std::find(visible.begin(), visible.end(), *out.selected) != visible.end()) out.copy = out.selected;
    } else if (n == 1 || search_typed) {
      out.copy = visible[0];
    }
  }
  return out;
}

}  // namespace vestrel::ui
