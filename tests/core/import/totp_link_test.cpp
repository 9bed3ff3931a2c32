/*
 * Tests parse_totp_link, which turns an otpauth link into an account draft or refuses it with a
 * ScanTextError. Accepted cases vary the case of scheme, type and parameter names,
 * percent-encoding, and where the issuer comes from (the label prefix or the issuer parameter).
 * They also vary the optional digits, period and algorithm. Refused cases cover each error and the
 * order in which the checks run.
 */
#include "core/import/totp_link.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

// "JBFHX9CSUMMI2IFV" is the Base32 of "Hello!\xDE\xAD\xBE\xEF".
const SecretBytes kHello = {'H', 'e', 'l', 'l', 'o', '!', 0xDE, 0xAD, 0xBE, 0xEF};

// Expected outcome for one link. digits, period and algorithm default to what a link without those
// parameters gives.
struct Accepted {
  std::string link;
  std::string issuer;
  std::string label;
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
};

TEST(TotpLink, Accepted) {
  // In the cases below, iss+uer turns into the unknown name iss uer, so only the percent-encoded
  // issuer counts. A plus before a number, literal or encoded, is accepted, and so are leading
  // zeros. The fragment after # holds digits=7 and is ignored.
  const std::vector<Accepted> cases = {
      {"otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV", "Acme", "alice"},
      // Scheme, type and names in any case; the issuer parameter replaces the label's prefix.
      {"OTPAUTH://TOTP/Acme:alice?SECRET=JBFHX9CSUMMI2IFV&Issuer=ACME", "ACME", "alice"},
      {"otpauth://totp/alice@example.com?secret=JBFHX9CSUMMI2IFV", "", "alice@example.com"},
      {"otpauth://totp/Acme%3Aalice?secret=JBFHX9CSUMMI2IFV", "Acme", "alice"},
      {"otpauth://totp/Acme:%20alice%20?secret=JBFHX9CSUMMI2IFV", "Acme", "alice"},
      {"otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV&issuer=%20%20", "Acme", "alice"},
      {"otpauth://totp/Acme:alice?issuer=%20Big%20Co%20&secret=JBFHX9CSUMMI2IFV", "Big Co", "alice"},
      {"otpauth://totp/?secret=JBFHX9CSUMMI2IFV", "", ""},
      {"otpauth://totp?secret=JBFHX9CSUMMI2IFV", "", ""},
      {"otpauth://totp/A:b:c?secret=JBFHX9CSUMMI2IFV", "A", "b:c"},
      {"otpauth://totp/A#1:bob?secret=JBFHX9CSUMMI2IFV", "A#1", "bob"},  // "#" in the path stays
      // "+" stays in values and turns into a space in names.
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&issuer=A+B", "A+B", "x"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&iss+uer=A&is%73uer=B", "B", "x"},
      // The first occurrence of a name wins, also after case mapping.
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&issuer=First&ISSUER=Second", "First", "x"},
      // Empty pieces, pieces without "=", unknown names and a fragment are passed over.
      {"otpauth://totp/x?&&image&foo=bar&secret=JBFHX9CSUMMI2IFV#digits=7", "", "x"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=8&period=60&algorithm=SHA256", "", "x", 8, 60,
       OtpAlgorithm::Sha256},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=06&period=030&algorithm=sha512", "", "x", 6, 30,
       OtpAlgorithm::Sha512},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=+8&period=%2B60&algorithm=%C5%BFha1", "", "x", 8, 60},
      {"otpauth://totp/x?secret=jbsw%20y3dp-ehpk3pxp%3D%3D", "", "x"},  // lenient Base32
  };
  // Every accepted link carries the same secret, so each must decode to kHello. domains stays
  // empty for all of them.
  for (const auto& c : cases) {
    const auto draft = parse_totp_link(c.link);
    ASSERT_TRUE(draft.has_value()) << c.link;
    EXPECT_EQ(draft->issuer, c.issuer) << c.link;
    EXPECT_EQ(draft->label, c.label) << c.link;
    EXPECT_EQ(draft->secret, kHello) << c.link;
    EXPECT_TRUE(draft->domains.empty());
    EXPECT_EQ(draft->digits, c.digits) << c.link;
    EXPECT_EQ(draft->period, c.period) << c.link;
    EXPECT_EQ(draft->algorithm, c.algorithm) << c.link;
  }
}

TEST(TotpLink, Refused) {
  // The scheme must be otpauth with two slashes and a non-empty type; totp is read, and hotp in
  // any case is refused as counter based. digits fails with a leading blank, a minus, a bare plus
  // or an empty value. A value far beyond 64 bits must fail as well rather than wrap to an allowed
  // one.
  const std::vector<std::pair<std::string, ScanTextError>> cases = {
      {"", ScanTextError::NotTwoFactor},
      {"otpauth", ScanTextError::NotTwoFactor},
      {"otpauth://", ScanTextError::NotTwoFactor},
      {"otpauth:/totp/x?secret=JBFHX9CSUMMI2IFV", ScanTextError::NotTwoFactor},
      {"https://example.com/?secret=JBFHX9CSUMMI2IFV", ScanTextError::NotTwoFactor},
      {"otpauth://x/totp?secret=JBFHX9CSUMMI2IFV", ScanTextError::NotTwoFactor},
      {"otpauth:///x?secret=JBFHX9CSUMMI2IFV", ScanTextError::NotTwoFactor},
      {"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1", ScanTextError::CounterBased},
      {"otpauth://HoTp/x?secret=JBFHX9CSUMMI2IFV", ScanTextError::CounterBased},
      {"otpauth://totp/x", ScanTextError::InvalidSecret},
      {"otpauth://totp/x?secret=", ScanTextError::InvalidSecret},
      {"otpauth://totp/x?secret=A", ScanTextError::InvalidSecret},  // five bits, no whole byte
      {"otpauth://totp/x?secret=JBRUF4RFHVWA9RB8", ScanTextError::InvalidSecret},
      {"otpauth://totp/x?secret=%FF", ScanTextError::InvalidSecret},
      // The first "secret" is used even when a later one is valid.
      {"otpauth://totp/x?secret=!!&secret=JBFHX9CSUMMI2IFV", ScanTextError::InvalidSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=7", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=%206", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=+", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=-6", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=99999999999999999999998", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=45", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5", ScanTextError::UnsupportedParameters},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA-1", ScanTextError::UnsupportedParameters},
      // Checks run secret, algorithm, digits, period: the first failure names the error.
      {"otpauth://totp/x?period=45&secret=!", ScanTextError::InvalidSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=45&digits=7&algorithm=MD5",
       ScanTextError::UnsupportedParameters},
  };
  // ASSERT_FALSE ends the test at the first link that is accepted, so error() is never read from a
  // draft that holds a value.
  for (const auto& [link, error] : cases) {
    const auto draft = parse_totp_link(link);
    ASSERT_FALSE(draft.has_value()) << link;
    EXPECT_EQ(draft.error(), error) << link;
  }
}

}  // namespace
}  // namespace vestrel
