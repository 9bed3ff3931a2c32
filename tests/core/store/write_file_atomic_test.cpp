#include "core/store/write_file_atomic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/file_bytes.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using testing::read_file_text;
using testing::TempDir;
using testing::write_file_text;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(TemporarySibling, ReplacesTheExtension) {
  const struct {
    const char* target;
    const char* tmp;
  } cases[] = {
      {"/d/vault.json", "/d/vault.tmp"},         {"/d/session.bin", "/d/session.tmp"},
      {"/d/instance.lock", "/d/instance.tmp"},   {"/d/settings.json", "/d/settings.tmp"},
      {"/d/vault", "/d/vault.tmp"},              {"/d/.hidden", "/d/.hidden.tmp"},
      {"/d/archive.tar.gz", "/d/archive.tar.tmp"}, {"vault.json", "vault.tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_sibling(c.target), std::filesystem::path(c.tmp)) << c.target;
}

TEST(WriteFileAtomic, CreatesAndReplacesWithOwnerOnlyMode) {
  TempDir dir;
  const auto target = dir / "vault.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("first")));
  EXPECT_EQ(read_file_text(target), "first");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.tmp"));

  ASSERT_TRUE(write_file_atomic(target, std::string_view("second, longer"), FileSync::Skip));
  EXPECT_EQ(read_file_text(target), "second, longer");
  ASSERT_TRUE(write_file_atomic(target, std::string_view("")));
  EXPECT_EQ(read_file_text(target), "");
}

TEST(WriteFileAtomic, ReusesALeftoverTmpFile) {
  TempDir dir;
  const auto target = dir / "settings.json";
  write_file_text(dir / "settings.tmp", "a much longer leftover from an interrupted write");
  std::filesystem::permissions(dir / "settings.tmp", std::filesystem::perms(0644));
  ASSERT_TRUE(write_file_atomic(target, std::string_view("{}")));
  EXPECT_EQ(read_file_text(target), "{}");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(WriteFileAtomic, RefusesASymbolicLinkAtTheTmpName) {
  TempDir dir;
  write_file_text(dir / "elsewhere", "untouched");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "session.tmp");
  const auto result = write_file_atomic(dir / "session.bin", std::string_view("secret"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(read_file_text(dir / "elsewhere"), "untouched");
  EXPECT_FALSE(std::filesystem::exists(dir / "session.bin"));
}

TEST(WriteFileAtomic, FailureLeavesTheTargetUnchanged) {
  TempDir dir;
  write_file_text(dir / "plain-file", "x");
  const auto under_file = write_file_atomic(dir / "plain-file" / "vault.json", std::string_view("new"));
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), std::errc::not_a_directory);

  // A device that fills up mid-write.
  const auto target = dir / "vault.json";
  write_file_text(target, "old content");
  std::expected<void, std::error_code> too_big;
  {
    testing::FileSizeLimit limit(4096);
    too_big = write_file_atomic(target, std::string(10000, 'n'));
  }
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), std::errc::file_too_large);
  EXPECT_EQ(read_file_text(target), "old content");
}

}  // namespace
}  // namespace vestrel
