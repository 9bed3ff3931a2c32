#pragma once
// The state of one open add sheet: what was read (the embedded AddSheetIngest), the texts typed in
// its fields, the manual form's choices, the screen scan's slot and a read waiting to run outside
// the frame's hold. Created when the sheet opens and dropped when it closes; a running scan thread
// keeps only its own handle of the slot.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_bytes.hpp"
#include "core/import/scan_ingest.hpp"
#include "core/otp/account.hpp"
#include "core/otp/otp_algorithm.hpp"
#include "ui/add/screen_scan.hpp"
#include "ui/add/sheet_reads.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kBadSecretText = "O segredo é inválido.";

enum class AddTab : std::uint8_t { ScanQr = 0, PasteLink = 1, Manual = 2 };

// The text of one of the sheet's secret fields.
inline std::string_view text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct AddSheetState : AddSheetIngest {
  AddSheetState() = default;
  AddSheetState(const AddSheetState&) = delete;
  AddSheetState& operator=(const AddSheetState&) = delete;
  // A read's texts not yet handed over are wiped with the sheet.
  ~AddSheetState();

  SecretBytes link_text;  // the "Colar link" box
  SecretBytes secret;     // the "Segredo (Base32)" field
  ScanSlotHandle scan_slot = std::make_shared<ScanSlot>();
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  bool advanced_open = false;
  bool show_secret = false;
  bool scanning = false;
  AddTab tab = AddTab::ScanQr;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  // A read asked for in this frame, run after the frame's hold ends.
  std::optional<SheetRead> read_request;
  // Its outcome, handed to the sheet in the next frame.
  std::optional<ReadOutcome> read_outcome;

  // The manual form as a draft, or the message to show.
  [[nodiscard]] std::expected<AccountDraft, std::string> form_to_draft() const;
  // Moves the scan slot's content out; a result ends `scanning` and is read like any other.
  void take_scan_result(const VaultModel* vault);
  // Hands a finished read to the sheet.
  void take_read_outcome(const VaultModel* vault);
};

// What the add sheet uses of the desktop: the program's X display, clipboard and open dialog;
// stand-ins in tests. A missing clipboard or dialog reads as nothing there.
struct AddSheetServices {
  ScreenScanServices scan;
  std::shared_ptr<ImageFilePicker> files;
  std::shared_ptr<ClipboardReader> clipboard;
  ImageQrDecoder decode_image;
};

}  // namespace vestrel::ui
