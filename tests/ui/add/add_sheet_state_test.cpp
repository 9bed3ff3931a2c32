/*
 * Checks AddSheetState from the outside: the form's fields turned into an AccountDraft or into the
 * error text the sheet shows, scan results taken from its ScanSlot, and file, clipboard and screen
 * reads whose texts hold a secret. The read tests run each path under a FreedTextWatch on the
 * secret and expect no dirty frees, so no freed block still held the secret. The last test applies
 * the same check to decode_base64_lenient on a batch link's unpadded data.
 */
#include "ui/add/add_sheet_state.hpp"

#include <gtest/gtest.h>

#include "core/import/migration_link.hpp"
#include "core/text/utf8.hpp"
#include "support/ui/freed_text_watch.hpp"

namespace vestrel::ui {
namespace {

// Digits, period and algorithm are set to non-default values in every case (8, 60, Sha256), so
// each accepted draft must carry them through unchanged.
TEST(AddSheetState, FormToDraft) {
  struct Case {
    const char* name;
    std::string issuer, label, secret, sites;
    std::string error;  // empty when a draft is expected
    SecretBytes bytes;
    std::vector<std::string> domains;
  };
  // The bytes that every accepted secret in the table must decode to, whether it is written
  // strictly or leniently.
  const SecretBytes hello{'H', 'e', 'l', 'l', 'o', '!', 0xde, 0xad, 0xbe, 0xef};
  const Case cases[] = {
      {"plain", "Example", "me@example.com", "JBFHX9CSUMMI2IFV", "", "", hello, {}},
      {"lenient secret: lower case, spaces, hyphens, padding", "  Example ", "", "jbsw y3dp-ehpk 3pxp====",
       "example.com", "", hello, {"example.com"}},
      {"account name only", "", "me@example.com", "JBFHX9CSUMMI2IFV", "", "", hello, {}},
      {"no names", " ", "\t", "JBFHX9CSUMMI2IFV", "", "Informe o serviço ou a conta.", {}, {}},
      {"secret outside the alphabet", "Example", "", "JBRUF4RFHVWA9RB8", "", "O segredo é inválido.", {}, {}},
      {"secret of blanks", "Example", "", "   ", "", "O segredo é inválido.", {}, {}},
      {"secret of padding only", "Example", "", "====", "", "O segredo é inválido.", {}, {}},
      {"bad site", "Example", "", "JBFHX9CSUMMI2IFV", "exa mple..com ,", "Verifique os sites informados.", {}, {}},
      {"names checked before the secret", "", "", "!!", "", "Informe o serviço ou a conta.", {}, {}},
  };
  for (const auto& c : cases) {
    AddSheetState state;
    state.issuer = c.issuer;
    state.label = c.label;
    // The form holds the secret as SecretBytes, so the case's text is copied into one byte by
    // byte.
    state.secret = SecretBytes(std::string_view(c.secret).begin(), std::string_view(c.secret).end());
    state.sites = c.sites;
    state.digits = 8;
    state.period = 60;
    state.algorithm = OtpAlgorithm::Sha256;
    const auto draft = state.form_to_draft();
    // For an error case only the error text is compared, and the draft checks below are skipped.
    if (!c.error.empty()) {
      ASSERT_FALSE(draft) << c.name;
      EXPECT_EQ(draft.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(draft) << c.name << ": " << draft.error();
    // The issuer is compared trimmed: "  Example " must become "Example".
    EXPECT_EQ(draft->issuer, trim_unicode_white_space(c.issuer)) << c.name;
    EXPECT_EQ(draft->label, c.label) << c.name;
    EXPECT_EQ(draft->secret, c.bytes) << c.name;
    EXPECT_EQ(draft->domains, c.domains) << c.name;
    EXPECT_EQ(draft->digits, 8u) << c.name;
    EXPECT_EQ(draft->period, 60u) << c.name;
    EXPECT_EQ(draft->algorithm, OtpAlgorithm::Sha256) << c.name;
  }
}

// take_scan_result(nullptr) first runs with nothing in the slot, then after a failure, then after
// an empty read, then with a link while a draft is pending.
TEST(AddSheetState, AScanResultEndsTheScanAndIsRead) {
  AddSheetState state;
  state.scanning = true;
  state.take_scan_result(nullptr);
  EXPECT_TRUE(state.scanning) << "an empty slot changes nothing";

  // A failed capture ends the scan and its text becomes the sheet's message.
  state.scan_slot->put(ScanResult{ScanResult::Failed{std::string(kCaptureFailedText)}});
  state.take_scan_result(nullptr);
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(state.message, std::string(kCaptureFailedText));

  state.scanning = true;
  // A read that found no text is not a failure, yet it still ends the scan and gets a message of
  // its own.
  state.scan_slot->put(ScanResult{ScanResult::Texts{}});
  state.take_scan_result(nullptr);
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(state.message, std::string(kNothingOnScreenText));

  // A result that arrives while a draft waits for confirmation is still read.
  state.pending = AccountDraft{"Old", "", SecretBytes{1}, {}, 6, 30, OtpAlgorithm::Sha1};
  // The link's draft replaces the pending "Old" one instead of being dropped.
  state.scan_slot->put(ScanResult{ScanResult::Texts{{"otpauth://totp/New:me?secret=JBFHX9CSUMMI2IFV&issuer=New"}}});
  state.take_scan_result(nullptr);
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.pending->issuer, "New");
  // Taking the result leaves the slot empty, so the same result is not read twice.
  EXPECT_TRUE(std::holds_alternative<ScanResult::Empty>(state.scan_slot->take().value));
}

// The read texts built without a temporary copy (a copy dropped by the test would count).
std::vector<std::string> texts_of(std::string_view text, int copies = 1) {
  std::vector<std::string> texts;
  for (int i = 0; i < copies; ++i) texts.push_back(std::string(text));
  return texts;
}

// One 1×1 area and a 4-byte shot; the decoder each case passes ignores the pixels, so their values
// do not matter.
struct OneMonitor final : ScreenCapture {
  std::optional<std::vector<ScreenArea>> monitors() override { return std::vector<ScreenArea>{{0, 0, 1, 1}}; }
  std::optional<ScreenShot> capture(const ScreenArea&) override {
    return ScreenShot{1, 1, std::make_unique<std::uint8_t[]>(4), 4};
  }
};

// Always answers with a text and never with an image, so read_clipboard has only the text path to
// take.
struct ClipboardText final : ClipboardReader {
  std::string_view text;
  std::optional<std::vector<std::uint8_t>> read_image() override { return std::nullopt; }
  std::optional<std::string> read_text() override { return std::string(text); }
};

// Each case ends the life of a text that holds the link in a different way: taken, replaced, never
// taken, deduplicated, or read from the clipboard.
TEST(AddSheetState, ReadTextsAreWipedBeforeTheyAreFreed) {
  constexpr std::string_view kSecret = "MFRGGZDFMZTWQ2LKNNWG23TPOA";
  constexpr std::string_view kLink = "otpauth://totp/Wipe:w@example.com?secret=MFRGGZDFMZTWQ2LKNNWG23TPOA&issuer=Wipe";
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"a scan result taken",
       [&] {
         AddSheetState state;
         state.scan_slot->put(ScanResult{ScanResult::Texts{texts_of(kLink)}});
         state.take_scan_result(nullptr);
       }},
      {"a scan result replaced before it was taken",
       [&] {
         // The Failed result put second drops the Texts result put first, without the sheet ever
         // taking it.
         ScanSlot slot;
         slot.put(ScanResult{ScanResult::Texts{texts_of(kLink)}});
         slot.put(ScanResult{ScanResult::Failed{std::string(kCaptureFailedText)}});
       }},
      {"a scan result the sheet never took", [&] { ScanSlot().put(ScanResult{ScanResult::Texts{texts_of(kLink)}}); }},
      {"a code seen twice on screen",
       [&] {
         OneMonitor screen;
         // The decoder returns the link twice, so one copy is dropped when duplicates are removed,
         // and that copy must be wiped too.
         ScanResult result = capture_and_decode(screen, [&](Picture) { return texts_of(kLink, 2); });
         ScanSlot().put(std::move(result));
       }},
      {"a file or clipboard read taken",
       [&] {
         AddSheetState state;
         state.read_outcome = ReadTexts{texts_of(kLink), kNothingInImageText};
         state.take_read_outcome(nullptr);
       }},
      {"a read the sheet never took",
       [&] {
         AddSheetState state;
         // The outcome is left in the state, so it is freed only when the state is destroyed at
         // the end of the lambda.
         state.read_outcome = ReadTexts{texts_of(kLink), kNothingInImageText};
       }},
      {"the clipboard reader's text",
       [&] {
         ClipboardText clipboard;
         clipboard.text = kLink;
         AddSheetState state;
         state.read_outcome = read_clipboard(clipboard, {});
         state.take_read_outcome(nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The secret, not the whole link: an emptied text keeps all but its first byte.
    test_support::FreedTextWatch watch(kSecret);
    c.run();
    EXPECT_EQ(watch.dirty_frees(), 0);
  }
}

// A batch link's data without its base64 padding: the copy padded for decoding is made whole at
// once, so no block holding the payload (and the secrets in it) is freed unwiped on the way.
TEST(MigrationLinkData, UnpaddedDataLeavesNoFreedCopy) {
  // 74 characters: two '=' short of a whole group.
  const std::string data = "CjYKCkhlbGxvId6tvu8SGUV4YW1wbGU6YWxpY2VAZXhhbXBsZS5jb20aB0V4YW1wbGUgASgBMA";
  // 74 % 4 == 2, so decoding needs two '=' added, which is the padding path under test.
  ASSERT_EQ(data.size() % 4, 2u);
  test_support::FreedTextWatch watch(data);
  const auto decoded = decode_base64_lenient(data);
  EXPECT_TRUE(decoded.has_value());
  EXPECT_EQ(watch.dirty_frees(), 0);
}

}  // namespace
}  // namespace vestrel::ui
