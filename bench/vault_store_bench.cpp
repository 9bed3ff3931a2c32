// The vault store: rebuilding the model from stored rows beside the bare libsodium opens of the
// same blobs (goal: within 3x), and the writes of "vault.json" at 10,000 rows with and without
// the fsyncs.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <map>

#include "base/random.hpp"
#include "core/crypto/sealed_blob.hpp"
#include "core/vault/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

// Rows sealed under `key` for `owner`; every benchmark opening them rebuilds the associated data
// from the same owner.
struct SealedLog {
  Uuid owner;
  Key32 key;
  Data data;
};

AccountDraft sample_draft(std::size_t i) {
  return AccountDraft{"Service " + std::to_string(i), "user" + std::to_string(i) + "@example.com",
                      SecretBytes(20, static_cast<std::uint8_t>(i)), {"example.com"}, 6, 30, OtpAlgorithm::Sha1};
}

// A log of `rows` events as a user's devices would leave it: mostly added accounts, with renames,
// favourites and deletions among them, all synced.
const SealedLog& sealed_log(std::size_t rows) {
  // One log per row count, sealed once and shared by every benchmark asking for that count;
  // std::map nodes never move, so returned references stay valid.
  static std::map<std::size_t, SealedLog> cache;
  if (const auto found = cache.find(rows); found != cache.end()) return found->second;
  SealedLog log;
  log.owner = new_uuid_v4();
  fill_random(log.key.span());
  OpenVault vault(std::make_shared<VaultFile>(), log.owner, log.key);
  std::vector<Uuid> accounts;
  for (std::size_t i = 0; i < rows; ++i) {
    AccountEvent event = AccountEvent::added_from_draft(new_uuid_v4(), sample_draft(i));
    // The checked residues 3 mod 4, 5 mod 8 and 6 mod 16 never overlap, so 9 rows in 16 are adds;
    // e.g. at i=3 the adds of rows 0 to 2 exist and the rename targets accounts[1], and at i=6 the
    // delete targets accounts[1] too.
    if (i % 4 == 3) event = AccountEvent{AccountEvent::Renamed{accounts[i / 2], "Renamed", "label", {"a.com"}}};
    if (i % 8 == 5) event = AccountEvent{AccountEvent::Favorited{accounts[i / 3], true}};
    if (i % 16 == 6) event = AccountEvent{AccountEvent::Deleted{accounts[i / 4]}};
    // Only adds extend the list, so every rename, favourite or delete names an account added
    // earlier.
    if (const auto* added = std::get_if<AccountEvent::Added>(&event.change)) accounts.push_back(added->account_id);
    auto sealed = vault.seal_event(event);
    // Seq i+1 gives each row a server position, the synced state the log should have.
    log.data.events.push_back(Row{sealed->event_id, sealed->client_id, std::move(sealed->blob),
                                  static_cast<std::int64_t>(i + 1), 0});
  }
  // The log is moved into the map and the stored copy returned.
  return cache.emplace(rows, std::move(log)).first->second;
}

void BM_RebuildFromRows(benchmark::State& state) {
  const SealedLog& log = sealed_log(static_cast<std::size_t>(state.range(0)));
  // A VaultFile without a path, holding the rows in memory only.
  OpenVault vault(std::make_shared<VaultFile>(std::nullopt, log.data), log.owner, log.key);
  for (auto _ : state) {
    vault.rebuild_from_rows();
    // Reading the size keeps the rebuild from being optimized away.
    benchmark::DoNotOptimize(vault.model.accounts.size());
  }
  // Items are rows opened: iterations times the row count.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildFromRows)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Only the AEAD opens of the same blobs, read and their associated data built beforehand.
void BM_BareSodiumOpens(benchmark::State& state) {
  const SealedLog& log = sealed_log(static_cast<std::size_t>(state.range(0)));
  struct Prepared {
    SealedBlob blob;
    std::string ad;
  };
  std::vector<Prepared> prepared;
  for (const Row& row : log.data.events) {
    // Blobs are parsed and "owner|event_id" strings built before timing, so the loop holds only
    // decryption.
    prepared.push_back({*SealedBlob::read_json_bytes(row.blob), log.owner.to_string() + "|" + row.event_id.to_string()});
  }
  std::vector<std::uint8_t> plain(1024);
  for (auto _ : state) {
    for (const Prepared& p : prepared) {
      unsigned long long len = 0;
      const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), &len, nullptr, p.blob.ct.data(), p.blob.ct.size(),
          reinterpret_cast<const unsigned char*>(p.ad.data()), p.ad.size(), p.blob.nonce.data(), log.key.data());
      benchmark::DoNotOptimize(rc);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSodiumOpens)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Argument 1 syncs each write to disk; 0 skips the syncs.
FileSync sync_of(const benchmark::State& state) { return state.range(0) ? FileSync::Durable : FileSync::Skip; }

void BM_VaultFileSave(benchmark::State& state) {
  test_support::TempDir dir;
  const Data& data = sealed_log(10'000).data;
  // Every iteration rewrites all 10,000 rows to the same path.
  const VaultFile file(dir / "vault.json", {}, sync_of(state));
  for (auto _ : state) {
    if (!file.save(data)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_VaultFileSave)->Arg(1)->Arg(0)->ArgName("fsync")->Unit(benchmark::kMillisecond);

// The floor of a local change at 10,000 rows: writing (and syncing) the bytes of the file it
// leaves, 10,001 rows, already encoded.
void BM_WriteFileBytesOnly(benchmark::State& state) {
  test_support::TempDir dir;
  // A copy, so the extra row below leaves the cached log untouched.
  Data data = sealed_log(10'000).data;
  const SealedLog& log = sealed_log(10'000);
  OpenVault vault(std::make_shared<VaultFile>(std::nullopt, data), log.owner, log.key);
  auto sealed = vault.seal_event(AccountEvent::added_from_draft(new_uuid_v4(), sample_draft(0)));
  data.events.push_back(Row{sealed->event_id, sealed->client_id, sealed->blob, std::nullopt, 1});
  // Encoded once; the loop times only writing these 10,001 rows.
  const std::string text = data.to_json();
  for (auto _ : state) {
    if (!write_file_atomic(dir / "vault.json", text, sync_of(state))) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteFileBytesOnly)->Arg(1)->Arg(0)->ArgName("fsync")->Unit(benchmark::kMillisecond);

void BM_AppendLocalEvents(benchmark::State& state) {
  test_support::TempDir dir;
  const SealedLog& log = sealed_log(10'000);
  // The file starts with the 10,000 rows and grows by one row per iteration.
  OpenVault vault(std::make_shared<VaultFile>(dir / "vault.json", log.data, sync_of(state)), log.owner, log.key);
  std::size_t i = 0;
  for (auto _ : state) {
    // Sealing is untimed, so only the append and its file write count.
    state.PauseTiming();
    auto sealed = vault.seal_event(AccountEvent::added_from_draft(new_uuid_v4(), sample_draft(i++)));
    state.ResumeTiming();
    if (!vault.append_local_events(std::span(&*sealed, 1))) state.SkipWithError("append failed");
  }
}
BENCHMARK(BM_AppendLocalEvents)->Arg(1)->Arg(0)->ArgName("fsync")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrel
