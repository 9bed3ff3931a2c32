#include "core/import/scan_ingest.hpp"

#include <gtest/gtest.h>

#include "support/import_fixtures/proto_writer.hpp"

namespace vestrel {
namespace {

using test_support::encode_batch;
using test_support::ExportEntry;
using test_support::migration_link;

constexpr std::string_view kNothingFound = "Nenhum QR code encontrado nesta imagem.";
constexpr std::string_view kNotTwoFactor = "Este QR não é um código de 2FA.";
constexpr std::string_view kHotp = "Códigos por contador (HOTP) não são suportados.";
constexpr std::string_view kBadSecret = "O segredo deste código é inválido.";

// "MFRGG" is the Base32 of "abc", "MFRGI" of "abd".
const std::string kLinkAbc = "otpauth://totp/Acme:alice?secret=MFRGG";
const std::string kLinkAbd = "otpauth://totp/Beta:bob?secret=MFRGI";
const std::string kHotpLink = "otpauth://hotp/x?secret=MFRGG";

SecretBytes secret(std::string_view text) { return SecretBytes(text.begin(), text.end()); }

std::string export_link(std::vector<ExportEntry> entries, std::uint64_t size, std::uint64_t index) {
  return migration_link(encode_batch(entries, size, index));
}

std::vector<std::string> secrets_of(const std::vector<ImportRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.emplace_back(row.draft.secret.begin(), row.draft.secret.end());
  return out;
}

struct Ingest : ::testing::Test {
  AddSheetIngest sheet;
  std::optional<VaultModel> vault;
  void read(std::vector<std::string> texts) {
    sheet.ingest_scanned_texts(vault ? &*vault : nullptr, texts, kNothingFound);
  }
};

TEST_F(Ingest, OneLinkBecomesTheDraftToConfirm) {
  sheet.sites = "old.example";
  read({"  OTPAUTH://TOTP/Acme:alice?SECRET=MFRGG&ISSUER=ACME \n"});
  ASSERT_TRUE(sheet.pending);
  EXPECT_EQ(sheet.pending->secret, secret("abc"));
  EXPECT_EQ(sheet.issuer, "ACME");
  EXPECT_EQ(sheet.label, "alice");
  EXPECT_EQ(sheet.sites, "");
  EXPECT_FALSE(sheet.batch);
  EXPECT_FALSE(sheet.message);
  EXPECT_EQ(sheet.drafts.size(), 1u);
}

TEST_F(Ingest, TheSameSecretTwiceIsOneDraft) {
  read({kLinkAbc, "otpauth://totp/Other:x?secret=mfrgg"});
  ASSERT_TRUE(sheet.pending);
  EXPECT_EQ(sheet.pending->issuer, "Acme");
  EXPECT_EQ(sheet.drafts.size(), 1u);
  EXPECT_FALSE(sheet.batch);
}

TEST_F(Ingest, RefusedTexts) {
  // Nothing readable: the message of the last refused text.
  read({kHotpLink, ":no-scheme", "otpauth://totp/x?secret=1"});
  EXPECT_EQ(sheet.message, kBadSecret);
  EXPECT_EQ(sheet.last_error, kBadSecret);
  EXPECT_FALSE(sheet.pending);
  EXPECT_FALSE(sheet.batch);
  read({"https://example.com", "word", ""});
  EXPECT_EQ(sheet.message, kNotTwoFactor);

  // A new draft hides the refusal; the same texts again bring it out.
  read({kHotpLink, kLinkAbc});
  EXPECT_FALSE(sheet.message);
  EXPECT_EQ(sheet.last_error, kHotp);
  ASSERT_TRUE(sheet.pending);
  read({kHotpLink, kLinkAbc});
  EXPECT_EQ(sheet.message, kHotp);
  EXPECT_TRUE(sheet.pending);
  // Nothing new and nothing refused: no message.
  read({kLinkAbc});
  EXPECT_FALSE(sheet.message);
  EXPECT_FALSE(sheet.last_error);
}

TEST_F(Ingest, AnEmptyReadShowsTheCallersTextAndKeepsTheRest) {
  read({});
  EXPECT_EQ(sheet.message, kNothingFound);
  read({kLinkAbc, kHotpLink});
  ASSERT_TRUE(sheet.pending);
  read({});
  EXPECT_EQ(sheet.message, kNothingFound);
  EXPECT_TRUE(sheet.pending);
  EXPECT_EQ(sheet.last_error, kHotp);  // describes the read before
}

TEST_F(Ingest, TwoLinksGoToTheImportList) {
  vault.emplace().accounts[new_uuid_v4()].secret = secret("abd");
  read({kLinkAbc, kLinkAbd});
  EXPECT_FALSE(sheet.pending);
  ASSERT_TRUE(sheet.batch);
  ASSERT_EQ(sheet.batch->size(), 2u);
  EXPECT_EQ((*sheet.batch)[0], (ImportRow{sheet.drafts[0], true, false}));
  EXPECT_EQ((*sheet.batch)[1], (ImportRow{sheet.drafts[1], false, true}));

  // A later read rebuilds the list: switch positions are not kept.
  (*sheet.batch)[0].selected = false;
  read({kLinkAbd});
  EXPECT_TRUE((*sheet.batch)[0].selected);
}

TEST_F(Ingest, ExportPartsInAnyOrder) {
  const std::string part0 = export_link({{"s1", "a", "A"}, {"s2", "b", "B"}}, 2, 0);
  const std::string part1 = export_link({{"s3", "c", "C"}, {"counter", "d", "D", 1, 1, 1}}, 2, 1);
  read({part1});
  ASSERT_TRUE(sheet.batch);
  EXPECT_EQ(secrets_of(*sheet.batch), (std::vector<std::string>{"s3"}));
  read({part0});
  EXPECT_EQ(secrets_of(*sheet.batch), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(sheet.parts.at(1).skipped, 1u);

  // Both parts in one read, in reverse order, give the same list.
  AddSheetIngest other;
  other.ingest_scanned_texts(nullptr, std::vector<std::string>{part1, part0}, kNothingFound);
  EXPECT_EQ(other.batch, sheet.batch);

  // A part whose index is already held is dropped, whatever it holds.
  read({export_link({{"s9", "z", "Z"}}, 2, 0)});
  EXPECT_EQ(secrets_of(*sheet.batch), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_FALSE(sheet.message);
}

TEST_F(Ingest, ExportDraftsComeBeforeLinksAndWinOnTheSameSecret) {
  read({"otpauth://totp/Link:x?secret=MFRGG", export_link({{"abc", "alice", "Export"}, {"zz", "b", "B"}}, 0, 0)});
  ASSERT_TRUE(sheet.batch);
  ASSERT_EQ(sheet.batch->size(), 2u);
  EXPECT_EQ((*sheet.batch)[0].draft.issuer, "Export");
  EXPECT_EQ((*sheet.batch)[1].draft.secret, secret("zz"));
}

TEST_F(Ingest, OneDraftOfAnExport) {
  // An export declaring a batch count always goes to the import list...
  read({export_link({{"abc", "alice", "Acme"}}, 1, 0)});
  EXPECT_FALSE(sheet.pending);
  ASSERT_TRUE(sheet.batch);
  EXPECT_EQ(sheet.batch->size(), 1u);
  // ...one without it, with a single draft, is confirmed like a link.
  AddSheetIngest bare;
  bare.ingest_scanned_texts(nullptr, std::vector<std::string>{export_link({{"abc", "alice", "Acme"}}, 0, 0)},
                            kNothingFound);
  ASSERT_TRUE(bare.pending);
  EXPECT_EQ(bare.label, "alice");
  EXPECT_FALSE(bare.batch);
}

TEST_F(Ingest, AnExportOfOnlySkippedEntriesGivesAnEmptyList) {
  read({export_link({{"abc", "a", "A", 1, 1, 1}}, 1, 0)});
  ASSERT_TRUE(sheet.batch);
  EXPECT_TRUE(sheet.batch->empty());
  EXPECT_FALSE(sheet.message);
}

TEST_F(Ingest, OnlyOneOutcomeStaysSet) {
  // An earlier draft to confirm is cleared when a list is built...
  read({kLinkAbc});
  ASSERT_TRUE(sheet.pending);
  read({kLinkAbd});
  EXPECT_TRUE(sheet.batch);
  EXPECT_FALSE(sheet.pending);

  // ...and an earlier list when a single draft is to be confirmed (an empty list from a part without
  // batch count, then one link).
  AddSheetIngest other;
  other.ingest_scanned_texts(nullptr, std::vector<std::string>{export_link({{"", "a", "A"}}, 0, 0)}, kNothingFound);
  ASSERT_TRUE(other.batch);
  other.ingest_scanned_texts(nullptr, std::vector<std::string>{kLinkAbc}, kNothingFound);
  EXPECT_TRUE(other.pending);
  EXPECT_FALSE(other.batch);
}

TEST(DedupDraftsBySecret, FirstOfEachSecretInOrder) {
  std::vector<AccountDraft> drafts(4);
  drafts[0].secret = secret("a");
  drafts[0].label = "first a";
  drafts[1].secret = secret("b");
  drafts[2].secret = secret("a");
  drafts[3].secret = secret("ab");
  const auto kept = dedup_drafts_by_secret(drafts);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].label, "first a");
  EXPECT_EQ(kept[1].secret, secret("b"));
  EXPECT_EQ(kept[2].secret, secret("ab"));
}

}  // namespace
}  // namespace vestrel
