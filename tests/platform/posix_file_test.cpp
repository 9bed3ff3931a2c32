#include "platform/posix_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::TempDir;
using test_support::write_file_text;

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

}  // namespace
}  // namespace vestrel
