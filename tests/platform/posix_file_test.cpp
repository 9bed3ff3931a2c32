#include "platform/posix_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::names_in;
using test_support::read_file_text;
using test_support::TempDir;
using test_support::write_file_text;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reading "vault.json", "session.bin" and the like must never block on what sits at the name: a
// FIFO would hold the open until a writer appears.
TEST(ReadWholeFile, ReadsRegularFilesOnlyWithoutWaiting) {
  TempDir dir;
  write_file_text(dir / "regular", "content");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(read_whole_file(dir / "regular"), "content");
  const struct {
    const char* name;
    std::errc error;
  } refused[] = {
      {"missing", std::errc::no_such_file_or_directory},
      {"folder", std::errc::is_a_directory},
      {"fifo", std::errc::invalid_argument},
      {"/dev/null", std::errc::invalid_argument},
  };
  for (const auto& c : refused) {
    const auto read = read_whole_file(dir / c.name);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

TEST(OpenRegularFile, LeavesTheDescriptorBlocking) {
  TempDir dir;
  write_file_text(dir / "regular", "x");
  const auto opened = open_regular_file(dir / "regular", O_RDONLY);
  ASSERT_TRUE(opened);
  EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, 0);
}

// A file the user names lives among the user's own files: "kit.html" must not cost them a
// "kit.tmp", or any other name in that folder.
TEST(WriteFileThroughFreshTmp, ReplacesTheTargetAndLeavesEverySiblingAlone) {
  TempDir dir;
  write_file_text(dir / "kit.html", std::string(5000, 'o'));
  const std::pair<const char*, const char*> siblings[] = {
      {"kit.tmp", "the user's own"}, {"kit.html.tmp", "another"}, {".kit.tmp", "hidden"}};
  for (const auto& [name, text] : siblings) write_file_text(dir / name, text);

  ASSERT_TRUE(write_file_through_fresh_tmp(dir / "kit.html", bytes_of("<html>new</html>")));
  EXPECT_EQ(read_file_text(dir / "kit.html"), "<html>new</html>");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "kit.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& [name, text] : siblings) EXPECT_EQ(read_file_text(dir / name), text) << name;
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"kit.html", "kit.tmp", "kit.html.tmp", ".kit.tmp"}));

  // A new file, and the mode asked for.
  ASSERT_TRUE(write_file_through_fresh_tmp(dir / "entry.desktop", bytes_of("[x]\n"), 0644));
  ASSERT_EQ(::stat((dir / "entry.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  EXPECT_EQ(st.st_mode & 0133, 0u);
}

// Whatever already sits at the temporary name is refused, never opened, followed or removed.
TEST(WriteFileThroughFreshTmp, RefusesATakenTmpNameAndLeavesItAsItWas) {
  enum class Planted { File, LinkToFile, DanglingLink };
  for (const Planted planted : {Planted::File, Planted::LinkToFile, Planted::DanglingLink}) {
    SCOPED_TRACE(static_cast<int>(planted));
    TempDir dir;
    write_file_text(dir / "target.html", "old");
    write_file_text(dir / "victim", "precious");
    const auto tmp = dir / ".planted.tmp";
    if (planted == Planted::File) write_file_text(tmp, "someone's");
    if (planted == Planted::LinkToFile) std::filesystem::create_symlink(dir / "victim", tmp);
    if (planted == Planted::DanglingLink) std::filesystem::create_symlink(dir / "created-elsewhere", tmp);

    const auto written = write_file_through_new_tmp(dir / "target.html", tmp, bytes_of("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::file_exists);
    EXPECT_EQ(read_file_text(dir / "target.html"), "old");
    EXPECT_EQ(read_file_text(dir / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir / "created-elsewhere"));
    EXPECT_EQ(std::filesystem::is_symlink(tmp), planted != Planted::File);
    if (planted == Planted::File) {
      EXPECT_EQ(read_file_text(tmp), "someone's");
    }
  }
}

// A write that fails after its tmp file exists removes that file, and only that one.
TEST(WriteFileThroughFreshTmp, AFailedRenameRemovesOnlyItsOwnTmp) {
  TempDir dir;
  std::filesystem::create_directories(dir / "folder" / "inside");
  write_file_text(dir / "kit.tmp", "the user's own");
  const auto written = write_file_through_fresh_tmp(dir / "folder", bytes_of("page"));
  ASSERT_FALSE(written);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"folder", "kit.tmp"}));
  EXPECT_EQ(read_file_text(dir / "kit.tmp"), "the user's own");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder" / "inside"));

  EXPECT_FALSE(write_file_through_fresh_tmp(dir / "missing" / "kit.html", bytes_of("page")));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace vestrel
