#pragma once
// The keyboard of the code list: ArrowDown and ArrowUp move the selection along the visible
// order (favourites, then the others), Enter copies the selected row, or the only row, or the
// first row while a search text is typed.
#include <optional>
#include <span>

#include "core/uuid/uuid.hpp"

namespace vestrel::ui {

// Which keys were pressed in the frame (repeats and any modifiers count).
struct ListKeyPresses {
  bool down = false;
  bool up = false;
  bool enter = false;
};

struct ListKeyOutcome {
  std::optional<Uuid> selected;  // the selection after the keys
  std::optional<Uuid> copy;      // the account whose code Enter copies
};

// `visible`: the visible order; `search_typed`: the raw search text is not empty (spaces count).
// An empty list clears the selection, also while a sheet is open; otherwise a sheet leaves
// everything as it is. ArrowUp is applied after ArrowDown, from the same starting row. A selected
// account that the search hides is neither moved from nor copied.
[[nodiscard]] ListKeyOutcome apply_list_keys(std::span<const Uuid> visible, const std::optional<Uuid>& selected,
                                             ListKeyPresses keys, bool search_typed, bool sheet_open);

}  // namespace vestrel::ui
