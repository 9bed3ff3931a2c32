/*
 * Turns the add sheet's manual form into an account draft and hands finished scans and reads to
 * the embedded ingest, wiping each decoded secret and scanned text once it has been copied or
 * consumed.
 */
#include "ui/add/add_sheet_state.hpp"


#include "base/wipe.hpp"
#include "core/encoding/base32.hpp"
#include "ui/forms/form_validation.hpp"

namespace vestrel::ui {

AddSheetState::~AddSheetState() {
  if (read_outcome) {
    if (auto* texts = std::get_if<ReadTexts>(&*read_outcome)) wipe_strings(texts->texts);
  }
}

std::expected<AccountDraft, std::string> AddSheetState::form_to_draft() const {
  auto names = validate_issuer_label(issuer, label);
  if (!names) return std::unexpected(std::string(names.error()));
  // An empty decoding counts as a bad secret too, and a decoded buffer is wiped before either
  // return.
  auto bytes = base32_decode(text_of(secret));
  if (!bytes || bytes->empty()) {
    if (bytes) wipe_elements(*bytes);
    return std::unexpected(std::string(kBadSecretText));
  }
  SecretBytes secret_bytes(bytes->begin(), bytes->end());
  // The bytes now live in SecretBytes, so the plain vector is wiped at once.
  wipe_elements(*bytes);
  auto domains = validate_domains(sites);
  if (!domains) return std::unexpected(std::string(domains.error()));
  return AccountDraft{std::move(names->issuer), std::move(names->label), std::move(secret_bytes),
                      std::move(*domains), digits, period, algorithm};
}

void AddSheetState::take_scan_result(const VaultModel* vault) {
  ScanResult result = scan_slot->take();
  // Nothing in the slot yet: scanning stays true and nothing else changes.
  if (std::holds_alternative<ScanResult::Empty>(result.value)) return;
  scanning = false;
  if (auto* failed = std::get_if<ScanResult::Failed>(&result.value)) {
    message = std::move(failed->text);
  } else {
    auto& texts = std::get<ScanResult::Texts>(result.value).texts;
    ingest_scanned_texts(vault, texts, kNothingOnScreenText);
    wipe_strings(texts);
  }
}

void AddSheetState::take_read_outcome(const VaultModel* vault) {
  if (!read_outcome) return;
  ReadOutcome outcome = std::move(*read_outcome);
  // The outcome is moved out and the optional cleared before use, so each outcome reaches the
  // sheet only once.
  read_outcome.reset();
  if (auto* texts = std::get_if<ReadTexts>(&outcome)) {
    ingest_scanned_texts(vault, texts->texts, texts->nothing_found);
    wipe_strings(texts->texts);
  } else if (auto* failed = std::get_if<ReadMessage>(&outcome)) {
    message = std::move(failed->text);
  }
}

}  // namespace vestrel::ui
