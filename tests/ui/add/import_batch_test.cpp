/*
 * Checks the import helpers for multi-part migration exports, namely how many parts are expected,
 * the Portuguese status lines and button texts, and import_selected, which stores chosen drafts in
 * an OpenVault. The fixture opens a vault in a temporary folder with one account already sealed,
 * so stored_rows() starts at 1. The import tests then check that accepted drafts are written in a
 * single rename of vault.json, and that refusals, failed writes and locked or missing vaults leave
 * both the model and the stored events as they were.
 */
#include "ui/add/import_batch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/random.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel::ui {
namespace {

// A part with only what the counting and line helpers read: its index, the size it declares, and
// how many codes it skipped.
MigrationPart part(std::uint64_t index, std::uint64_t declared, std::uint64_t skipped = 0) {
  MigrationPart p;
  p.batch_index = index;
  p.batch_size = declared;
  p.skipped = skipped;
  return p;
}

ExportParts parts_of(std::initializer_list<MigrationPart> list) {
  ExportParts parts;
  for (const auto& p : list) parts.emplace(p.batch_index, p);
  return parts;
}

// The cases show the rule: the largest of each part's declared size and index + 1, at least 1 once
// any part exists, capped at 100. Example: part(4, 2) gives max(2, 5) = 5. For UINT64_MAX, index +
// 1 would wrap to 0, yet the result must be the cap of 100.
TEST(ImportBatch, ExpectedPartCount) {
  struct Case {
    const char* name;
    ExportParts parts;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"no part", {}, 0},
      {"a single-part export", parts_of({part(0, 1)}), 1},
      {"an export that declares no count", parts_of({part(0, 0)}), 1},
      {"declared count above what was read", parts_of({part(1, 3)}), 3},
      {"an index above the declared count", parts_of({part(4, 2)}), 5},
      {"the largest declared count of several parts", parts_of({part(0, 2), part(1, 4)}), 4},
      {"a declared count over 100 is capped", parts_of({part(0, 5000)}), 100},
      {"an index over 100 is capped", parts_of({part(7000, 3)}), 100},
      {"index 99 is the 100th part", parts_of({part(99, 0)}), 100},
      {"the largest index whose successor overflows", parts_of({part(UINT64_MAX, 0)}), 100},
  };
  for (const auto& c : cases) EXPECT_EQ(expected_part_count(c.parts), c.expected) << c.name;
}

// Part numbers in the lines are 1-based: in "several missing" only index 1 was read, so parts 1
// and 3 are reported missing.
TEST(ImportBatch, PartLines) {
  struct Case {
    const char* name;
    ExportParts parts;
    std::optional<PartLine> expected;
  };
  const Case cases[] = {
      {"single part: no line", parts_of({part(0, 1)}), std::nullopt},
      {"no parts: no line", {}, std::nullopt},
      {"all read", parts_of({part(0, 2), part(1, 2)}), PartLine{"Todos os 2 lotes lidos.", PartLineTone::Success}},
      {"one missing", parts_of({part(0, 3), part(2, 3)}),
       PartLine{"Lote 2 de 3 lido. Falta o lote 2.", PartLineTone::Warning}},
      {"several missing", parts_of({part(1, 3)}),
       PartLine{"1 de 3 lotes lidos. Faltam: 1, 3.", PartLineTone::Warning}},
  };
  for (const auto& c : cases) EXPECT_EQ(part_line(c.parts), c.expected) << c.name;
}

// Skipped codes are summed over all parts, so two parts each skipping one give the plural line for
// 2.
TEST(ImportBatch, CountTexts) {
  EXPECT_EQ(unsupported_line(parts_of({part(0, 1)})), std::nullopt);
  EXPECT_EQ(unsupported_line(parts_of({part(0, 2, 1)})), "1 código não suportado (HOTP ou formato antigo).");
  EXPECT_EQ(unsupported_line(parts_of({part(0, 2, 1), part(1, 2, 1)})),
            "2 códigos não suportados (HOTP ou formato antigo).");
  struct Case {
    std::size_t imported, already;
    const char* summary;
  };
  // Verb and noun agree with each count on its own: 3 imported but 1 already there gives
  // "importados" and "existia".
  const Case cases[] = {
      {1, 0, "1 importado \u00b7 0 já existiam"},
      {3, 1, "3 importados \u00b7 1 já existia"},
      {0, 2, "0 importados \u00b7 2 já existiam"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_summary_text(c.imported, c.already), c.summary);
  EXPECT_EQ(import_button_text(0), "Importar 0 códigos");
  EXPECT_EQ(import_button_text(1), "Importar 1 código");
  EXPECT_EQ(import_button_text(4), "Importar 4 códigos");
}

// Drafts built with the same secret_byte share a secret, and that is how the tests make one draft
// a duplicate of another.
AccountDraft draft(std::string issuer, std::uint8_t secret_byte) {
  return AccountDraft{std::move(issuer), "me@example.com", SecretBytes{secret_byte, 1, 2, 3}, {}, 6, 30,
                      OtpAlgorithm::Sha1};
}

ImportRow row(AccountDraft d, bool selected = true, bool in_vault = false) {
  return ImportRow{std::move(d), selected, in_vault};
}

// Each test gets an empty vault in its own temporary folder, opened with a random key.
class ImportSelectedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = VaultFile::load(dir_.path());
    ASSERT_TRUE(file);
    Key32 key;
    fill_random(key.span());
    vault_.emplace(*file, new_uuid_v4(), key);
    // The first sealing stores this installation's client id: done here, so the imports below
    // write "vault.json" only for their own events.
    ASSERT_TRUE(vault_->add_account(draft("Existing", 9)));
  }
  // Events in the stored file; with one event per stored account here, it is 1 right after SetUp.
  std::size_t stored_rows() { return vault_->vault_file->lock().data().events.size(); }

  test_support::TempDir dir_;
  std::optional<OpenVault> vault_;
};

// An inotify watch for files moved into the folder counts writes of vault.json, since each write
// shows up as a rename onto that name. One rename therefore means every new draft went out in a
// single write.
TEST_F(ImportSelectedTest, StoresTheNewDraftsAndSkipsTheKnownOnesInOneWrite) {
  const int watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch_fd, 0);
  ASSERT_GE(inotify_add_watch(watch_fd, dir_.path().c_str(), IN_MOVED_TO), 0);

  // Only A and B are new, so the vault grows from 1 account to 3. The row already in the vault and
  // A's twin are not stored again, and three rows are reported as already there.
  const std::vector<ImportRow> rows = {
      row(draft("A", 1)),
      row(draft("Existing again", 9), true, true),  // switched on although it is in the vault
      row(draft("B", 2)),
      row(draft("Left off", 9), false, true),
      row(draft("A twin", 1)),  // the same secret as the first row
      row(draft("Not chosen", 5), false),
  };
  const auto outcome = import_selected(&*vault_, rows);
  ASSERT_TRUE(std::holds_alternative<ImportDone>(outcome));
  EXPECT_EQ(std::get<ImportDone>(outcome).summary, "2 importados \u00b7 3 já existiam");
  EXPECT_EQ(vault_->model.accounts.size(), 3u);
  EXPECT_EQ(stored_rows(), 3u);

  int renames = 0;
  // Aligned for inotify_event, so that the cast below reads the header at a valid address.
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so once the queue is drained read returns -1 and the loop
  // ends.
  for (ssize_t n; (n = read(watch_fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && std::string_view(event->name) == "vault.json") ++renames;
      // Each event is a fixed header followed by len bytes of name, so the next event starts after
      // both.
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch_fd);
  EXPECT_EQ(renames, 1);
}

// Each invalid draft sits between two valid ones, so a refusal must stop the valid drafts as well,
// not only the bad one.
TEST_F(ImportSelectedTest, RefusalsStoreNothing) {
  AccountDraft bad_digits = draft("Bad digits", 3);
  bad_digits.digits = 7;
  AccountDraft bad_period = draft("Bad period", 3);
  bad_period.period = 45;
  AccountDraft no_secret = draft("No secret", 3);
  no_secret.secret.clear();
  AccountDraft long_issuer = draft(std::string(257, 'x'), 3);
  struct Case {
    const char* name;
    AccountDraft invalid;
  };
  const Case cases[] = {{"digits", bad_digits}, {"period", bad_period}, {"secret", no_secret},
                        {"issuer", long_issuer}};
  for (const auto& c : cases) {
    const std::vector<ImportRow> rows = {row(draft("Valid", 1)), row(c.invalid), row(draft("Valid too", 2))};
    const auto outcome = import_selected(&*vault_, rows);
    ASSERT_TRUE(std::holds_alternative<ImportRefused>(outcome)) << c.name;
    EXPECT_EQ(std::get<ImportRefused>(outcome).toast, "Verifique os campos informados.") << c.name;
    EXPECT_EQ(vault_->model.accounts.size(), 1u) << c.name;
    EXPECT_EQ(stored_rows(), 1u) << c.name;
  }
  // An invalid draft left off does not stop the others.
  const std::vector<ImportRow> rows = {row(draft("Valid", 1)), row(bad_digits, false)};
  EXPECT_TRUE(std::holds_alternative<ImportDone>(import_selected(&*vault_, rows)));
}

TEST_F(ImportSelectedTest, AFailedWriteStoresNothing) {
  // The file's folder is replaced by a plain file, so "vault.json" cannot be written.
  test_support::write_file_text(dir_.path() / "plain", "");
  // A copy first: the old file's lock must end before the assignment drops that file.
  auto data = vault_->vault_file->lock().data();
  // The new path lies under a regular file, so the write must fail.
  vault_->vault_file = std::make_shared<VaultFile>(dir_.path() / "plain" / "vault.json", std::move(data));
  const std::vector<ImportRow> rows = {row(draft("A", 1)), row(draft("B", 2))};
  const auto outcome = import_selected(&*vault_, rows);
  ASSERT_TRUE(std::holds_alternative<ImportRefused>(outcome));
  EXPECT_EQ(std::get<ImportRefused>(outcome).toast, "Não foi possível salvar. Tente de novo.");
  // The model keeps its single account, so it does not get ahead of what is on disk.
  EXPECT_EQ(vault_->model.accounts.size(), 1u);
}

TEST_F(ImportSelectedTest, LockedOrMissingVault) {
  const std::vector<ImportRow> rows = {row(draft("A", 1))};
  // A null vault is its own outcome, separate from a refusal.
  EXPECT_TRUE(std::holds_alternative<ImportNoVault>(import_selected(nullptr, rows)));
  vault_->lock();
  const auto outcome = import_selected(&*vault_, rows);
  ASSERT_TRUE(std::holds_alternative<ImportRefused>(outcome));
  EXPECT_EQ(std::get<ImportRefused>(outcome).toast, "O Vestrel foi bloqueado.");
  // The lock refuses the import before anything is written.
  EXPECT_EQ(stored_rows(), 1u);
}

}  // namespace
}  // namespace vestrel::ui
