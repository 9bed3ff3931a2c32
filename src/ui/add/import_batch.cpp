/*
 * Builds the status lines for a multi-part export being read, covering which batches are still
 * missing and how many codes were skipped, and imports the rows the user selected into an open
 * vault. The import is all or nothing: a locked vault, an invalid draft or a failed seal or append
 * adds no account.
 */
#include "ui/add/import_batch.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "core/vault/account_fields.hpp"
#include "core/vault/save_error.hpp"

namespace vestrel::ui {
namespace {

std::string_view secret_view(const SecretBytes& secret) {
  return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

// Only 6 or 8 digits and 30 or 60 second periods pass, with a non-empty secret and valid issuer,
// label and domains.
bool draft_acceptable(const AccountDraft& draft) {
  return (draft.digits == 6 || draft.digits == 8) && (draft.period == 30 || draft.period == 60) &&
         !draft.secret.empty() && validate_account_fields(draft.issuer, draft.label, draft.domains).has_value();
}

// Compares the secret bytes with every stored account's, one by one.
bool in_vault(const OpenVault& vault, const SecretBytes& secret) {
  return std::any_of(vault.model.accounts.begin(), vault.model.accounts.end(),
                     [&](const auto& entry) { return entry.second.secret == secret; });
}

}  // namespace

std::uint64_t expected_part_count(const ExportParts& parts) {
  if (parts.empty()) return 0;
  std::uint64_t declared = 0;
  for (const auto& [index, part] : parts) declared = std::max(declared, part.batch_size);
  const std::uint64_t largest_index = parts.rbegin()->first;
  const std::uint64_t by_index = largest_index >= kMaxExportBatches ? kMaxExportBatches : largest_index + 1;
  // Parts are keyed by zero-based index. With parts {0, 2} each declaring 2 batches, declared is 2
  // and by_index is 3, so 3 are expected; both are capped at kMaxExportBatches.
  return std::max(std::min(declared, kMaxExportBatches), by_index);
}

std::optional<PartLine> part_line(const ExportParts& parts) {
  const std::uint64_t n = expected_part_count(parts);
  // A single part, or none, gets no line.
  if (n <= 1) return std::nullopt;
  std::vector<std::uint64_t> missing;
  for (std::uint64_t number = 1; number <= n; ++number) {
    // Batch numbers shown are one-based, part indexes zero-based.
    if (!parts.contains(number - 1)) missing.push_back(number);
  }
  const std::uint64_t read = n - missing.size();
  if (missing.empty()) return PartLine{"Todos os " + std::to_string(n) + " lotes lidos.", PartLineTone::Success};
  if (missing.size() == 1) {
    return PartLine{"Lote " + std::to_string(read) + " de " + std::to_string(n) + " lido. Falta o lote " +
                        std::to_string(missing.front()) + ".",
                    PartLineTone::Warning};
  }
  std::string list;
  for (const auto number : missing) {
    if (!list.empty()) list += ", ";
    list += std::to_string(number);
  }
  return PartLine{std::to_string(read) + " de " + std::to_string(n) + " lotes lidos. Faltam: " + list + ".",
                  PartLineTone::Warning};
}

std::optional<std::string> unsupported_line(const ExportParts& parts) {
  std::uint64_t total = 0;
  // Skipped counts from every part are summed; a sum of zero gives no line.
  for (const auto& [index, part] : parts) total += part.skipped;
  if (total == 0) return std::nullopt;
  return std::to_string(total) + (total == 1 ? " código não suportado" : " códigos não suportados") +
         " (HOTP ou formato antigo).";
}

std::string import_button_text(std::size_t selected) {
  return "Importar " + std::to_string(selected) + (selected == 1 ? " código" : " códigos");
}

std::string import_summary_text(std::size_t imported, std::size_t already) {
  return std::to_string(imported) + (imported == 1 ? " importado" : " importados") + " \u00b7 " +
         std::to_string(already) + (already == 1 ? " já existia" : " já existiam");
}

ImportOutcome import_selected(OpenVault* vault, std::span<const ImportRow> rows) {
  std::vector<const AccountDraft*> chosen;
  std::size_t already = 0;
  for (const auto& row : rows) {
    if (row.selected) {
      chosen.push_back(&row.draft);
    } else if (row.in_vault) {
      ++already;
    }
  }
  if (vault == nullptr) return ImportNoVault{};
  if (!vault->is_unlocked()) return ImportRefused{std::string(save_error_text(SaveError::VaultLocked))};
  for (const auto* draft : chosen) {
    if (!draft_acceptable(*draft)) return ImportRefused{std::string(save_error_text(SaveError::InvalidFields))};
  }
  std::size_t skipped = 0;
  std::set<std::string_view> seen;  // views into `rows`, which outlive the loop
  std::vector<SealedEvent> events;
  for (const auto* draft : chosen) {
    // A secret already stored, or repeated among the chosen rows, is skipped and counted with the
    // unselected rows already in the vault.
    if (in_vault(*vault, draft->secret) || !seen.insert(secret_view(draft->secret)).second) {
      ++skipped;
      continue;
    }
    auto sealed = vault->seal_event(AccountEvent::added_from_draft(new_uuid_v4(), *draft));
    if (!sealed) return ImportRefused{std::string(save_error_text(sealed.error()))};
    events.push_back(std::move(*sealed));
  }
  // Events are appended in one call only after every one was sealed, so a sealing failure returns
  // before any append.
  if (auto stored = vault->append_local_events(events); !stored) {
    return ImportRefused{std::string(save_error_text(stored.error()))};
  }
  // Skipped duplicates and unselected rows already in the vault are both reported as already
  // existing.
  return ImportDone{import_summary_text(events.size(), already + skipped)};
}

}  // namespace vestrel::ui
