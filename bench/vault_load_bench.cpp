// Loading a 100,000-row "vault.json" (about 100 MB): the time of VaultFile::load beside one read
// of the file plus one pass of the single-pass Data reader (goal: under 1.5x; the bare cursor's
// validating pass is shown too), and the peak of the heap
// during the load as a multiple of the file's size (goal: under 2x).
//
// Every allocation of this program goes through the counting operator new below, so the peak is
// the peak of live C++ heap bytes (malloc's own usable sizes), not of the process's pages.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/random.hpp"
#include "core/json/json_cursor.hpp"
#include "core/store/vault_file.hpp"
#include "platform/posix_file.hpp"
#include "support/temp_dir.hpp"

// The replaced operator new below takes its memory from malloc, so its operator delete frees it;
// GCC, seeing both inlined into the containers' code, takes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void count_allocation(void* p) {
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace vestrel {
namespace {

constexpr std::size_t kRows = 100'000;

// A folder holding a "vault.json" of kRows synced rows with 720-byte blobs (a sealed added
// event's size), written once.
struct LargeVault {
  test_support::TempDir dir;
  std::size_t file_size = 0;

  LargeVault() {
    Data data;
    data.owner_user_id = new_uuid_v4();
    data.client_id = new_uuid_v4();
    data.head_seq = static_cast<std::int64_t>(kRows);
    data.meta["wrapped_vault_keys"] = std::string(600, 'k');
    std::vector<std::uint8_t> blob(720);
    for (std::size_t i = 0; i < kRows; ++i) {
      fill_random(blob);
      data.events.push_back(Row{new_uuid_v7(), new_uuid_v4(), blob, static_cast<std::int64_t>(i + 1),
                                static_cast<std::int64_t>(i + 1)});
    }
    const std::string text = data.to_json();
    file_size = text.size();
    (void)write_file_atomic(dir / "vault.json", text, FileSync::Skip);
  }
};

LargeVault& large_vault() {
  static LargeVault vault;
  return vault;
}

void BM_LoadVaultFile(benchmark::State& state) {
  LargeVault& vault = large_vault();
  double peak_ratio = 0;
  for (auto _ : state) {
    const std::size_t before = g_live.load();
    g_peak.store(before);
    auto file = VaultFile::load(vault.dir.path());
    if (!file) state.SkipWithError("load failed");
    peak_ratio = static_cast<double>(g_peak.load() - before) / static_cast<double>(vault.file_size);
    benchmark::DoNotOptimize(file);
  }
  state.counters["peak_heap_over_file_size"] = peak_ratio;
  state.counters["file_mb"] = static_cast<double>(vault.file_size) / 1e6;
}
BENCHMARK(BM_LoadVaultFile)->Unit(benchmark::kMillisecond);

void BM_ReadVaultFileOnly(benchmark::State& state) {
  LargeVault& vault = large_vault();
  for (auto _ : state) {
    auto text = read_whole_file(vault.dir / "vault.json");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ReadVaultFileOnly)->Unit(benchmark::kMillisecond);

// One validating pass of the cursor over the text already in memory (no value built).
void BM_CursorPassOverVaultText(benchmark::State& state) {
  LargeVault& vault = large_vault();
  const std::string text = *read_whole_file(vault.dir / "vault.json");
  for (auto _ : state) {
    JsonCursor cursor(text);
    cursor.skip_space();
    const bool ok = cursor.skip_value() && cursor.finish();
    if (!ok) state.SkipWithError("the text does not scan");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_CursorPassOverVaultText)->Unit(benchmark::kMillisecond);

// One pass of the single-pass Data reader over the text already in memory.
void BM_FastReaderPassOverVaultText(benchmark::State& state) {
  LargeVault& vault = large_vault();
  const auto text = std::make_shared<const std::string>(*read_whole_file(vault.dir / "vault.json"));
  for (auto _ : state) {
    auto data = Data::quick_read_json_text(*text, text);
    if (!data) state.SkipWithError("the fast reader gave up");
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_FastReaderPassOverVaultText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrel
