#pragma once
// The rows of the code list: every account of the model in list order, kept when the search finds
// it in the folded issuer or label, split into favourites and the others. CodeListCache keeps them
// from frame to frame and makes them again only when the accounts or the search change.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/otp/account.hpp"
#include "core/uuid/uuid.hpp"
#include "ui/codes/list_order.hpp"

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

// Every account with its folded issuer and label, in list order.
[[nodiscard]] std::vector<AccountListKey> sorted_list_keys(const std::unordered_map<Uuid, Account, UuidHash>& accounts);
// The rows of `sorted` that `search` finds (see build_code_list), in the same order.
[[nodiscard]] CodeList filter_list_keys(const std::vector<AccountListKey>& sorted, std::string_view search);

// The code list kept between frames. Folding and sorting every account costs far more than
// drawing the rows a window shows, so they are done again only when the accounts change (a new
// revision of the model) and the search filters again only when its text changes.
class CodeListCache {
 public:
  // The list of `accounts` at `revision` for `search`. Its pointers stay valid while the model
  // keeps that revision.
  const CodeList& get(const std::unordered_map<Uuid, Account, UuidHash>& accounts, std::uint64_t revision,
                      std::string_view search);
  // The visible order of the last list returned.
  [[nodiscard]] const std::vector<Uuid>& visible_order() const { return order_; }
  // Forgets the accounts (the vault locked).
  void clear();

 private:
  std::optional<std::uint64_t> revision_;
  std::vector<AccountListKey> sorted_;
  std::optional<std::string> search_;
  CodeList list_;
  std::vector<Uuid> order_;
};

}  // namespace vestrel::ui
