/*
 * These tests cover the shared UI record: its defaults, how lock_vault behaves in each phase, the
 * offline mark on notices, the sync status texts, phase equality, and the lock's thread check.
 * They also cover the Manifest JSON reader and the CatchUpTicker schedule. The helpers build a
 * vault whose fields differ from their defaults, so a reset by lock_vault shows up as a change.
 */
#include "app/shared_ui_state.hpp"

#include <gtest/gtest.h>

#include "core/async/catch_up_ticker.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {
namespace {

// Fills every byte with one value, so fill 7 (the vault key) and fill 9 (the recovery key) give
// keys that can be told apart.
Key32 key_of(std::uint8_t fill) {
  Key32 key;
  std::fill(key.data(), key.data() + key.size(), fill);
  return key;
}

// failed_rows and a deleted account id are set on purpose, so the test can see that lock_vault
// clears the model and zeroes the count.
OpenVault unlocked_vault() {
  OpenVault vault(std::make_shared<VaultFile>(), Uuid{}, key_of(7));
  vault.failed_rows = 2;
  vault.model.deleted_account_ids.insert(Uuid{});
  return vault;
}

TEST(SharedUiState, ANewRecordStartsBusySyncedAndEmpty) {
  const SharedUiState state;
  EXPECT_TRUE(state.phase.is<Phase::Busy>());
  EXPECT_EQ(state.sync_status, SyncStatus::Synced);
  EXPECT_EQ(state.pending_changes, 0u);
  EXPECT_FALSE(state.notice || state.email || state.toast || state.vault || state.vault_file || state.user_id);
  EXPECT_FALSE(state.new_recovery_key);
  EXPECT_TRUE(state.update.is<UpdateStatus::Idle>());
  EXPECT_EQ(state.settings, Settings{});
  EXPECT_FALSE(state.notice_offline || state.busy || state.show_requested || state.quit_requested ||
               state.lock_requested || state.code_resent);
}

TEST(SharedUiState, LockVaultDropsTheKeyInEveryPhaseAndMovesOnlyUnlocked) {
  struct Case {
    Phase before;
    bool with_vault;
    Phase after;
  } cases[] = {
      {Phase::Unlocked{}, true, Phase::Locked{}},
      {Phase::Locked{}, true, Phase::Locked{}},
      // A code asked for while unlocked: the key is in memory behind another phase.
      {Phase::AwaitingCode{"a@b.c"}, true, Phase::AwaitingCode{"a@b.c"}},
      {Phase::SignIn{}, false, Phase::SignIn{}},
      {Phase::Busy{}, false, Phase::Busy{}},
      {Phase::Unlocked{}, false, Phase::Locked{}},
  };
  // Each case starts from a fresh state and sets a recovery key, so the test checks in every phase
  // that lock_vault drops that key.
  for (auto& c : cases) {
    SharedUiState state;
    state.phase = c.before;
    if (c.with_vault) state.vault.emplace(unlocked_vault());
    state.new_recovery_key = key_of(9);
    // Presence follows the held vault, not the phase: the Unlocked case without a vault reports
    // false even before locking.
    EXPECT_EQ(state.vault_key_present(), c.with_vault);

    state.lock_vault();
    // Only Unlocked turns into Locked; AwaitingCode keeps its email and the other phases stay as
    // they were.
    EXPECT_EQ(state.phase, c.after);
    EXPECT_FALSE(state.vault_key_present());
    EXPECT_FALSE(state.new_recovery_key);
    if (c.with_vault) {
      ASSERT_TRUE(state.vault);
      EXPECT_TRUE(state.vault->vault_file);  // the file and the owner stay
      EXPECT_EQ(state.vault->model, VaultModel{});
      EXPECT_EQ(state.vault->failed_rows, 0u);
    }
  }
}

TEST(SharedUiState, NoticesCarryTheOfflineMarkOnlyWithTheirText) {
  SharedUiState state;
  state.set_notice("Sem conexão. Tente de novo.", true);
  EXPECT_TRUE(state.notice_offline);
  state.set_notice("Senha mestra incorreta.", false);
  EXPECT_EQ(state.notice, "Senha mestra incorreta.");
  EXPECT_FALSE(state.notice_offline);
  state.set_notice("Sem conexão.", true);
  // Clearing the text also drops the offline mark that was set with it.
  state.clear_notice();
  EXPECT_FALSE(state.notice);
  EXPECT_FALSE(state.notice_offline);
}

TEST(SharedUiState, SyncStatusTexts) {
  struct Case {
    SyncStatus status;
    std::uint64_t pending;
    const char* text;
  } cases[] = {
      {SyncStatus::Synced, 0, "Sincronizado"},
      {SyncStatus::Syncing, 3, "Sincronizando…"},
      {SyncStatus::Offline, 0, "Offline"},
      {SyncStatus::Offline, 1, "Offline · 1 alteração pendente"},
      {SyncStatus::Offline, 2, "Offline · 2 alterações pendentes"},
      {SyncStatus::SessionExpired, 0, "Sessão expirada"},
      {SyncStatus::Failed, 5, "Erro ao sincronizar"},
  };
  // The pending count appears only with Offline: 1 gives the singular and 2 the plural, while the
  // counts 3 with Syncing and 5 with Failed never show.
  for (const auto& c : cases) EXPECT_EQ(sync_status_text(c.status, c.pending), c.text);
}

TEST(SharedUiState, PhasesCompareTheirEmail) {
  EXPECT_EQ(Phase(Phase::AwaitingCode{"a@b.c"}), Phase(Phase::AwaitingCode{"a@b.c"}));
  EXPECT_NE(Phase(Phase::AwaitingCode{"a@b.c"}), Phase(Phase::AwaitingCode{"x@b.c"}));
  EXPECT_NE(Phase(Phase::Locked{}), Phase(Phase::Unlocked{}));
}

TEST(SharedUi, KnowsWhichThreadHoldsIt) {
  SharedUi shared;
  EXPECT_FALSE(shared.held_by_this_thread());
  {
    auto hold = shared.lock();
    EXPECT_TRUE(shared.held_by_this_thread());
    bool seen_elsewhere = true;
    // The check runs on another thread while this one holds the lock, and join finishes before the
    // result is read.
    std::thread([&] { seen_elsewhere = shared.held_by_this_thread(); }).join();
    EXPECT_FALSE(seen_elsewhere);
  }
  EXPECT_FALSE(shared.held_by_this_thread());
}

TEST(Manifest, ReaderCases) {
  struct Case {
    const char* text;
    bool ok;
    const char* notes;
  } cases[] = {
      {R"({"version":"1.2.0","url":"u","sha256":"AB","signature":"s"})", true, ""},
      {R"({"version":"1.2.0","url":"u","sha256":"AB","signature":"s","notes":"n","size":3})", true, "n"},
      {R"({"version":"1.2.0","url":"u","sha256":"AB"})", false, ""},
      {R"({"version":"1.2.0","url":"u","sha256":"AB","signature":"s","url":"v"})", false, ""},
      {R"({"version":1,"url":"u","sha256":"AB","signature":"s"})", false, ""},
      {R"(["1.2.0","u","AB","s"])", true, ""},
  };
  // Extra fields such as notes and size are accepted. A missing signature, a repeated key or a
  // numeric version is refused, and the bare array form is read with empty notes.
  for (const auto& c : cases) {
    const auto read = read_json_text_as<Manifest>(c.text);
    ASSERT_EQ(read.has_value(), c.ok) << c.text;
    if (read) {
      EXPECT_EQ(read->notes, c.notes);
    }
  }
}

TEST(CatchUpTicker, FirstTickAtOnceThenOverdueTicksBackToBack) {
  using namespace std::chrono_literals;
  const auto start = CatchUpTicker::Clock::time_point{} + 1h;
  CatchUpTicker ticker(60s, start);
  EXPECT_TRUE(ticker.due(start));
  ticker.take();
  EXPECT_FALSE(ticker.due(start + 59s));
  // Busy for three and a half periods: three ticks are overdue and due one after another.
  const auto late = start + 210s;
  int overdue = 0;
  // Ticks stay on the 60 s grid from start. By start+210s the ticks at 60, 120 and 180 s are due,
  // so the loop runs 3 times and leaves the next tick at 240 s.
  while (ticker.due(late)) {
    ticker.take();
    ++overdue;
  }
  EXPECT_EQ(overdue, 3);
  EXPECT_EQ(ticker.next_due(), start + 240s);  // still on the original grid
}

}  // namespace
}  // namespace vestrel
