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

CodeList build_code_list(const std::unordered_map<Uuid, Account, UuidHash>& accounts, std::string_view search) {
  const std::u32string query = fold_to_chars(trim_unicode_white_space(search));
  std::vector<AccountListKey> keys;
  keys.reserve(accounts.size());
  for (const auto& [id, account] : accounts) {
    AccountListKey key = make_list_key(account);
    const bool kept = query.empty() || key.issuer.find(query) != std::u32string::npos ||
                      key.label.find(query) != std::u32string::npos;
    if (kept) keys.push_back(std::move(key));
  }
  // The order is total, so filtering before sorting gives the same rows.
  std::sort(keys.begin(), keys.end(), compare_list_keys);

  CodeList list;
  for (const AccountListKey& key : keys) (key.account->favorite ? list.favorites : list.others).push_back(key.account);
  return list;
}

}  // namespace vestrel::ui
