#include "ui/add/add_sheet_state.hpp"

#include <gtest/gtest.h>

#include "core/text/utf8.hpp"

namespace vestrel::ui {
namespace {

TEST(AddSheetState, FormToDraft) {
  struct Case {
    const char* name;
    std::string issuer, label, secret, sites;
    std::string error;  // empty when a draft is expected
    SecretBytes bytes;
    std::vector<std::string> domains;
  };
  const SecretBytes hello{'H', 'e', 'l', 'l', 'o', '!', 0xde, 0xad, 0xbe, 0xef};
  const Case cases[] = {
      {"plain", "Example", "me@example.com", "JBSWY3DPEHPK3PXP", "", "", hello, {}},
      {"lenient secret: lower case, spaces, hyphens, padding", "  Example ", "", "jbsw y3dp-ehpk 3pxp====",
       "example.com", "", hello, {"example.com"}},
      {"account name only", "", "me@example.com", "JBSWY3DPEHPK3PXP", "", "", hello, {}},
      {"no names", " ", "\t", "JBSWY3DPEHPK3PXP", "", "Informe o serviço ou a conta.", {}, {}},
      {"secret outside the alphabet", "Example", "", "JBSWY3DPEHPK3PX1", "", "O segredo é inválido.", {}, {}},
      {"secret of blanks", "Example", "", "   ", "", "O segredo é inválido.", {}, {}},
      {"secret of padding only", "Example", "", "====", "", "O segredo é inválido.", {}, {}},
      {"bad site", "Example", "", "JBSWY3DPEHPK3PXP", "exa mple..com ,", "Verifique os sites informados.", {}, {}},
      {"names checked before the secret", "", "", "!!", "", "Informe o serviço ou a conta.", {}, {}},
  };
  for (const auto& c : cases) {
    AddSheetState state;
    state.issuer = c.issuer;
    state.label = c.label;
    state.secret = SecretBytes(std::string_view(c.secret).begin(), std::string_view(c.secret).end());
    state.sites = c.sites;
    state.digits = 8;
    state.period = 60;
    state.algorithm = OtpAlgorithm::Sha256;
    const auto draft = state.form_to_draft();
    if (!c.error.empty()) {
      ASSERT_FALSE(draft) << c.name;
      EXPECT_EQ(draft.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(draft) << c.name << ": " << draft.error();
    EXPECT_EQ(draft->issuer, trim_unicode_white_space(c.issuer)) << c.name;
    EXPECT_EQ(draft->label, c.label) << c.name;
    EXPECT_EQ(draft->secret, c.bytes) << c.name;
    EXPECT_EQ(draft->domains, c.domains) << c.name;
    EXPECT_EQ(draft->digits, 8u) << c.name;
    EXPECT_EQ(draft->period, 60u) << c.name;
    EXPECT_EQ(draft->algorithm, OtpAlgorithm::Sha256) << c.name;
  }
}

TEST(AddSheetState, AScanResultEndsTheScanAndIsRead) {
  AddSheetState state;
  state.scanning = true;
  state.take_scan_result(nullptr);
  EXPECT_TRUE(state.scanning) << "an empty slot changes nothing";

  state.scan_slot->put(ScanResult{ScanResult::Failed{std::string(kCaptureFailedText)}});
  state.take_scan_result(nullptr);
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(state.message, std::string(kCaptureFailedText));

  state.scanning = true;
  state.scan_slot->put(ScanResult{ScanResult::Texts{}});
  state.take_scan_result(nullptr);
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(state.message, std::string(kNothingOnScreenText));

  // A result that arrives while a draft waits for confirmation is still read.
  state.pending = AccountDraft{"Old", "", SecretBytes{1}, {}, 6, 30, OtpAlgorithm::Sha1};
  state.scan_slot->put(ScanResult{ScanResult::Texts{{"otpauth://totp/New:me?secret=JBSWY3DPEHPK3PXP&issuer=New"}}});
  state.take_scan_result(nullptr);
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.pending->issuer, "New");
  EXPECT_TRUE(std::holds_alternative<ScanResult::Empty>(state.scan_slot->take().value));
}

}  // namespace
}  // namespace vestrel::ui
