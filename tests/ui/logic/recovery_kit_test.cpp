/*
 * Tests the recovery kit: HTML escaping, the grouped and line-broken recovery key, and the
 * rendered page, checked byte for byte against a golden file. It also tests that the kit's date is
 * taken in UTC. A fixed counting key makes both the key text and the page deterministic.
 */
#include "ui/onboarding/recovery_kit.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <fstream>
#include <sstream>

#include "support/scoped_env.hpp"

namespace vestrel::ui {
namespace {

// Bytes 0 to 31 in order, so the grouped key and the golden page never change between runs.
std::array<std::uint8_t, 32> counting_key() {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

// Reads in binary so line endings are compared exactly. A file that cannot be opened gives an
// empty string.
std::string read_golden(const char* name) {
  std::ifstream in(std::string(VESTREL_UI_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Only &, <, > and " are escaped. The apostrophe is kept as typed.
TEST(EscapeHtml, FourEntitiesApostropheKept) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"ana@example.com", "ana@example.com"},
      {"a&b", "a&amp;b"},
      {"<script>", "&lt;script&gt;"},
      {"\"quoted\"", "&quot;quoted&quot;"},
      {"o'brien", "o'brien"},
      {"&amp;", "&amp;amp;"},  // an entity typed by the user is text, escaped once
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html(c.in), c.out) << c.in;
}

// The grouped key is 52 characters in 13 groups of four joined by 12 hyphens, 64 in all. Display
// lines hold four groups separated by two spaces, so 13 groups give lines of 4, 4, 4 and 1.
TEST(RecoveryKey, GroupedFormAndDisplayLines) {
  const auto key = counting_key();
  const SecretBytes grouped = grouped_recovery_key(key);
  EXPECT_EQ(as_text(grouped), "AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT-CQKR-MFYY-DENB-WHA5-DYPQ");
  EXPECT_EQ(as_text(grouped).size(), 64u);
  const std::vector<std::string> lines = recovery_key_lines(as_text(grouped));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "AAAQ  EAYE  AUDA  OCAJ");
  EXPECT_EQ(lines[1], "BIFQ  YDIO  B4IB  CEQT");
  EXPECT_EQ(lines[2], "CQKR  MFYY  DENB  WHA5");
  EXPECT_EQ(lines[3], "DYPQ");
}

// The page is filled in one pass: "{{KEY}}" and "{{DATE}}" typed into the e-mail stay as typed,
// and the e-mail's HTML characters are escaped.
TEST(RenderRecoveryKit, MatchesTheGoldenPage) {
  const auto key = counting_key();
  const SecretBytes grouped = grouped_recovery_key(key);
  const SecretBytes page =
      render_recovery_kit("a&b<c>\"d'e{{KEY}}{{DATE}}@example.com", as_text(grouped), "2026-03-11");
  const std::string golden = read_golden("recovery_kit.html");
  // Stops with a clear failure when the golden file is missing instead of comparing against an
  // empty page.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(as_text(page), golden);
  const std::string_view text = as_text(page);
  EXPECT_NE(text.find("<dd>a&amp;b&lt;c&gt;&quot;d'e{{KEY}}{{DATE}}@example.com</dd>"), std::string_view::npos);
  // No placeholder is left unfilled in the page.
  EXPECT_EQ(text.find("{{EMAIL}}"), std::string_view::npos);
}

// An empty e-mail leaves the account cell empty, and the key is inserted exactly as given.
TEST(RenderRecoveryKit, NoEmailLeavesTheAccountRowEmpty) {
  const SecretBytes page = render_recovery_kit("", "KEY", "2026-01-01");
  EXPECT_NE(as_text(page).find("<dt>Conta</dt><dd></dd>"), std::string_view::npos);
  EXPECT_NE(as_text(page).find("<div class=\"key\">KEY</div>"), std::string_view::npos);
}

TEST(KitDate, IsTheUtcDateWhateverTheLocalZone) {
  // ScopedEnv and tzset make the C library read the changed zone. The unset and tzset at the end
  // put the process back for later tests.
  test_support::ScopedEnv env;
  env.set("TZ", "America/Sao_Paulo");
  ::tzset();
  using namespace std::chrono;
  const struct {
    sys_seconds instant;
    const char* date;
  } cases[] = {
      // 22:00 in São Paulo (UTC-3) on 10 March is already 11 March in UTC.
      {sys_days{year{2026} / 3 / 11} + hours{1}, "2026-03-11"},
      {sys_days{year{2026} / 3 / 10} + hours{23} + minutes{59} + seconds{59}, "2026-03-10"},
      {sys_days{year{1969} / 12 / 31} + hours{12}, "1970-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit_date(system_clock::time_point(c.instant)), c.date);
  env.unset("TZ");
  ::tzset();
}

}  // namespace
}  // namespace vestrel::ui
