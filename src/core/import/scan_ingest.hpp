#pragma once
// What the add sheet keeps of the texts it has read (QR codes, a copied or pasted link): the drafts
// of "otpauth" links and the parts of account exports gathered while the sheet is open, and the one
// outcome of the latest read: a draft to confirm, a list offered for import, or a message.
//
// The sheet embeds this record; it holds no interface state and is read and changed on the window
// thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/otp/account.hpp"
#include "core/import/migration_link.hpp"
#include "core/vault/vault_model.hpp"

namespace vestrel {

// One line offered for import. A new line is selected unless its secret is already in the vault.
struct ImportRow {
  AccountDraft draft;
  bool selected = true;
  bool in_vault = false;

  bool operator==(const ImportRow&) const = default;
};

struct AddSheetIngest {
  // Form texts ("Serviço", "Conta", "Sites (opcional)"), set from a single draft to confirm.
  std::string issuer;
  std::string label;
  std::string sites;
  // Drafts read from links while the sheet is open, in the order read, one per secret.
  std::vector<AccountDraft> drafts;
  // The message of the last refused text of the latest read.
  std::optional<std::string> last_error;
  // Export parts read while the sheet is open, by batch index; the first part of an index stays.
  std::map<std::uint64_t, MigrationPart> parts;
  // The message the sheet shows.
  std::optional<std::string> message;
  // The single draft waiting for confirmation.
  std::optional<AccountDraft> pending;
  // The lines of the import view.
  std::optional<std::vector<ImportRow>> batch;

  // Reads the texts of one scan, file, clipboard content or paste. `vault` is the model of the open
  // vault (none without one), used to mark lines already there; `nothing_found` is the message
  // shown when there is no text at all. Ends with exactly one of `pending` and `batch` set, or with
  // a message and both left as they were.
  void ingest_scanned_texts(const VaultModel* vault, std::span<const std::string> texts,
                            std::string_view nothing_found);
};

// Copies of the drafts whose secret bytes were not seen before, in order: the first draft of each
// secret wins.
std::vector<AccountDraft> dedup_drafts_by_secret(std::span<const AccountDraft> drafts);

}  // namespace vestrel
