// A process killed at any moment of a save leaves "vault.json" either old or new, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/store/vault_file.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

Data data_with_rows(std::size_t rows, std::uint8_t fill) {
  Data data;
  data.owner_user_id = new_uuid_v4();
  data.client_id = new_uuid_v4();
  data.head_seq = static_cast<std::int64_t>(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    data.events.push_back(Row{new_uuid_v7(), *data.client_id, std::vector<std::uint8_t>(180, fill),
                              static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(i + 1)});
  }
  return data;
}

// Saves the two versions in turn until it is killed; tells the parent once it is under way.
[[noreturn]] void save_forever(const std::filesystem::path& folder, const Data& a, const Data& b, int started_fd) {
  VaultFile file(folder / "vault.json");
  const char ready = 'r';
  bool told = false;
  for (;;) {
    for (const Data* next : {&b, &a}) {
      if (!told) {
        told = ::write(started_fd, &ready, 1) == 1;
      }
      if (!file.lock().commit(*next)) ::_exit(3);
    }
  }
}

TEST(VaultFileCrash, KilledMidSaveLeavesTheOldOrTheNewFileWhole) {
  test_support::TempDir dir;
  const Data a = data_with_rows(600, 0xA1);
  const Data b = data_with_rows(900, 0xB2);
  ASSERT_TRUE(VaultFile(dir / "vault.json").save(a));

  std::mt19937 rng(20240611);  // fixed seed: the same kill delays on every run
  // A save here takes a few milliseconds: the kills land before, inside and between saves.
  std::uniform_int_distribution<int> delay_us(0, 25000);
  int saw_a = 0, saw_b = 0, saw_tmp = 0;
  for (int round = 0; round < 40; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(started[0]);
      save_forever(dir.path(), a, b, started[1]);
    }
    ::close(started[1]);
    char ready = 0;
    ASSERT_EQ(::read(started[0], &ready, 1), 1);
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own, status " << status;

    saw_tmp += std::filesystem::exists(dir / "vault.tmp");
    const auto loaded = VaultFile::load(dir.path());
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().description;
    const Data& data = (*loaded)->lock().data();
    const bool is_a = data == a;
    const bool is_b = data == b;
    ASSERT_TRUE(is_a || is_b) << "round " << round << ": neither version";
    saw_a += is_a;
    saw_b += is_b;
  }
  RecordProperty("old_file_after_kill", saw_a);
  RecordProperty("new_file_after_kill", saw_b);
  RecordProperty("tmp_left_after_kill", saw_tmp);
}

}  // namespace
}  // namespace vestrel
