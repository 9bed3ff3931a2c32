/*
 * Turns the texts of one read into the add sheet's state. Each text goes by its scheme to the
 * single-link reader or the export reader. Drafts and export parts pile up across reads, and all
 * of them are merged and deduplicated by secret. The result becomes either one pending draft or
 * import rows marked against the vault.
 */
#include "core/import/scan_ingest.hpp"

#include <set>
#include <variant>

#include "core/import/link_text.hpp"
#include "core/import/totp_link.hpp"
#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

using ReadText = std::variant<AccountDraft, MigrationPart, ScanTextError>;

std::string_view secret_view(const SecretBytes& secret) {
  return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

ReadText read_scanned_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  // The scheme is compared without regard to case; a text with no ':' is compared whole, so any
  // other text ends as NotTwoFactor.
  const std::string scheme = ascii_lower(trimmed.substr(0, trimmed.find(':')));
  if (scheme == "otpauth") {
    auto draft = parse_totp_link(trimmed);
    if (!draft) return draft.error();
    return std::move(*draft);
  }
  if (scheme == "otpauth-migration") {
    auto part = read_migration_link(trimmed);
    if (!part) return part.error();
    return std::move(*part);
  }
  return ScanTextError::NotTwoFactor;
}

bool has_secret(std::span<const AccountDraft> drafts, const SecretBytes& secret) {
  for (const auto& draft : drafts) {
    if (draft.secret == secret) return true;
  }
  return false;
}

bool in_vault(const VaultModel* vault, const SecretBytes& secret) {
  if (!vault) return false;
  for (const auto& [id, account] : vault->accounts) {
    if (account.secret == secret) return true;
  }
  return false;
}

}  // namespace

std::vector<AccountDraft> dedup_drafts_by_secret(std::span<const AccountDraft> drafts) {
  std::vector<AccountDraft> out;
  std::set<std::string_view> seen;  // views into `drafts`, which outlive the call
  for (const auto& draft : drafts) {
    if (seen.insert(secret_view(draft.secret)).second) out.push_back(draft);
  }
  return out;
}

void AddSheetIngest::ingest_scanned_texts(const VaultModel* vault, std::span<const std::string> texts,
                                          std::string_view nothing_found) {
  message.reset();
  if (texts.empty()) {
    message = std::string(nothing_found);
    return;
  }
  last_error.reset();
  std::size_t new_drafts = 0;
  for (const auto& text : texts) {
    ReadText read = read_scanned_text(text);
    if (auto* draft = std::get_if<AccountDraft>(&read)) {
      if (!has_secret(drafts, draft->secret)) {
        drafts.push_back(std::move(*draft));
        ++new_drafts;
      }
    } else if (auto* part = std::get_if<MigrationPart>(&read)) {
      const std::size_t count = part->drafts.size();
      // try_emplace keeps the first part stored under a batch index, so only a newly stored part
      // adds its drafts to the count, and scanning the same batch again adds nothing.
      if (parts.try_emplace(part->batch_index, std::move(*part)).second) new_drafts += count;
    } else {
      last_error = std::string(scan_text_error_message(std::get<ScanTextError>(read)));
    }
  }
  // When nothing was collected in this read or an earlier one, the last refusal (or the
  // nothing-found text) becomes the message, and pending and batch stay as they were.
  if (parts.empty() && drafts.empty()) {
    message = last_error ? *last_error : std::string(nothing_found);
    return;
  }
  // When this read added nothing but refused a text, that refusal is shown next to the outcome
  // rebuilt below from earlier reads.
  if (new_drafts == 0 && last_error) message = *last_error;

  std::vector<AccountDraft> gathered;
  bool declares_batches = false;
  // The map runs in batch-index order, so export drafts come first in batch order and link drafts
  // after them; deduplication then keeps the export draft when a link has the same secret.
  for (const auto& [index, part] : parts) {
    gathered.insert(gathered.end(), part.drafts.begin(), part.drafts.end());
    if (part.batch_size != 0) declares_batches = true;
  }
  gathered.insert(gathered.end(), drafts.begin(), drafts.end());
  std::vector<AccountDraft> candidates = dedup_drafts_by_secret(gathered);

  // Exactly one of the two outcomes stays set: the sheet shows an import list whenever one is
  // present, so a list left from an earlier read would hide the new draft to confirm, and a draft
  // left from an earlier read would no longer match the list the sheet shows.
  if (candidates.size() == 1 && !declares_batches) {
    issuer = candidates.front().issuer;
    label = candidates.front().label;
    sites.clear();
    pending = std::move(candidates.front());
    batch.reset();
    return;
  }
  // Any other case becomes rows, including one candidate from a part with a nonzero batch count. A
  // row starts selected exactly when its secret is not in the vault, and nothing is marked as
  // known without a vault.
  std::vector<ImportRow> rows;
  rows.reserve(candidates.size());
  for (auto& draft : candidates) {
    const bool known = in_vault(vault, draft.secret);
    rows.push_back(ImportRow{std::move(draft), !known, known});
  }
  batch = std::move(rows);
  pending.reset();
}

}  // namespace vestrel
