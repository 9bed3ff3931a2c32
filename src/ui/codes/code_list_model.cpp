/*
 * Builds the code list in two stages. Each account becomes a folded list key and the keys are
 * sorted; then the keys are filtered by the folded search and split into favourites and others.
 * CodeListCache keeps the sorted keys until the revision or the account count changes, and the
 * filtered list and its visible order until the search text changes.
 */
#include "ui/codes/code_list_model.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"
#include "ui/codes/list_order.hpp"

namespace vestrel::ui {

std::vector<Uuid> CodeList::visible_order() const {
  std::vector<Uuid> ids;
  ids.reserve(favorites.size() + others.size());
  for (const Account* a : favorites) ids.push_back(a->id);
  for (const Account* a : others) ids.push_back(a->id);
  return ids;
}

// Map iteration order is unspecified; sorting with compare_list_keys alone fixes the list order.
std::vector<AccountListKey> sorted_list_keys(const std::unordered_map<Uuid, Account, UuidHash>& accounts) {
  std::vector<AccountListKey> keys;
  keys.reserve(accounts.size());
  for (const auto& [id, account] : accounts) keys.push_back(make_list_key(account));
  std::sort(keys.begin(), keys.end(), compare_list_keys);
  return keys;
}

CodeList filter_list_keys(const std::vector<AccountListKey>& sorted, std::string_view search) {
  // Trimmed, then folded like the keys; "  ab " finds any issuer or label containing the folded
  // "ab".
  const std::u32string query = fold_to_chars(trim_unicode_white_space(search));
  CodeList list;
  for (const AccountListKey& key : sorted) {
    const bool kept = query.empty() || key.issuer.find(query) != std::u32string::npos ||
                      key.label.find(query) != std::u32string::npos;
    // Holds pointers into the accounts map, valid only while that map is unchanged.
    if (kept) (key.account->favorite ? list.favorites : list.others).push_back(key.account);
  }
  return list;
}

CodeList build_code_list(const std::unordered_map<Uuid, Account, UuidHash>& accounts, std::string_view search) {
  return filter_list_keys(sorted_list_keys(accounts), search);
}

const CodeList& CodeListCache::get(const std::unordered_map<Uuid, Account, UuidHash>& accounts, std::uint64_t revision,
                                   std::string_view search) {
  // The count too: a map changed behind the revision's back must not leave pointers to rows it
  // dropped.
  if (revision_ != revision || sorted_.size() != accounts.size()) {
    sorted_ = sorted_list_keys(accounts);
    revision_ = revision;
    // Forces a new filter: the old list points through the keys just replaced.
    search_.reset();
  }
  // An empty optional never equals a string, so the first call filters even for an empty search.
  if (search_ != search) {
    list_ = filter_list_keys(sorted_, search);
    order_ = list_.visible_order();
    search_ = std::string(search);
  }
  return list_;
}

// Resets every member, dropping the pointers and the kept search.
void CodeListCache::clear() { *this = CodeListCache{}; }

}  // namespace vestrel::ui
