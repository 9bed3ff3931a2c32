#pragma once
// The rows of the code list for one frame: every account of the model in list order, kept when the
// search finds it in the folded issuer or label, split into favourites and the others. Rebuilt in
// every frame; nothing of it outlives the frame.
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/otp/account.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel::ui {

struct CodeList {
  std::vector<const Account*> favorites;
  std::vector<const Account*> others;
  // The order the keyboard works on: the favourites, then the others.
  [[nodiscard]] std::vector<Uuid> visible_order() const;
  [[nodiscard]] bool empty() const { return favorites.empty() && others.empty(); }
};

// `search` as typed: trimmed of white space at both ends, then folded; empty keeps everything.
// Sites and secrets are not searched.
[[nodiscard]] CodeList build_code_list(const std::unordered_map<Uuid, Account, UuidHash>& accounts,
                                       std::string_view search);

}  // namespace vestrel::ui
