#include "core/store/write_file_atomic.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/posix_file.hpp"
#include "support/failing_folder_open.hpp"
#include "support/file_bytes.hpp"
#include "support/file_size_limit.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::read_file_text;
using test_support::TempDir;
using test_support::write_file_text;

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

// Whatever sits at the tmp name is either a leftover of the writer's own, which it may reuse, or
// a hard link to another file of the user's (here outside the data folder), which must keep its
// bytes and mode: the save removes that name and writes a file of its own.
TEST(WriteFileAtomic, NeverWritesThroughAnotherNameOfTheTmpFile) {
  const struct {
    const char* target;
    const char* tmp;
  } names[] = {{"vault.json", "vault.tmp"}, {"session.bin", "session.tmp"}, {"settings.json", "settings.tmp"}};
  enum class AtTmp { HardLinkToAnotherFile, OwnLeftover };
  for (const auto& name : names) {
    for (const AtTmp at_tmp : {AtTmp::HardLinkToAnotherFile, AtTmp::OwnLeftover}) {
      SCOPED_TRACE(std::string(name.tmp) + (at_tmp == AtTmp::OwnLeftover ? ", own leftover" : ", hard link"));
      TempDir dir;
      std::filesystem::create_directory(dir / "data");
      const auto other = dir / "notes.txt";
      const std::string other_text = "the user's own notes, longer than what the save writes";
      write_file_text(other, other_text);
      std::filesystem::permissions(other, std::filesystem::perms(0644));
      const auto tmp = dir / "data" / name.tmp;
      if (at_tmp == AtTmp::HardLinkToAnotherFile) {
        std::filesystem::create_hard_link(other, tmp);
      } else {
        write_file_text(tmp, "a leftover of an interrupted save");
      }

      const auto target = dir / "data" / name.target;
      ASSERT_TRUE(write_file_atomic(target, std::string_view("new content")));
      EXPECT_EQ(read_file_text(target), "new content");
      EXPECT_EQ(mode_of(target), 0600u);
      EXPECT_FALSE(std::filesystem::exists(tmp));
      EXPECT_EQ(read_file_text(other), other_text);
      EXPECT_EQ(mode_of(other), 0644u);
    }
  }
}

// A read-only file of the user's linked at the tmp name can be neither written nor opened for
// writing by the user: the save still goes through, and the file keeps its bytes. Run as the
// user, whom the file's mode binds (root writes any file).
TEST(WriteFileAtomic, AHardLinkToAReadOnlyFileDoesNotStopTheSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to save as a user that a read-only mode binds";
  const uid_t user = 4242;
  const auto root = test_support::temp_root_reachable_by(user);
  if (!root) GTEST_SKIP() << root.error();
  TempDir dir(*root);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const auto data = dir / "data";
  const auto other = dir / "notes.txt";
  std::filesystem::create_directory(data);
  write_file_text(other, "the user's read-only notes");
  ASSERT_EQ(::chmod(other.c_str(), 0444), 0);
  std::filesystem::create_hard_link(other, data / "vault.tmp");
  for (const auto& path : {data, other}) ASSERT_EQ(::chown(path.c_str(), user, user), 0);

  const auto target = data / "vault.json";
  EXPECT_EQ(
      test_support::run_as_user(user, [&] { return write_file_atomic(target, std::string_view("new")).has_value(); }),
      1);
  EXPECT_EQ(read_file_text(target), "new");
  EXPECT_EQ(read_file_text(other), "the user's read-only notes");
  EXPECT_EQ(mode_of(other), 0444u);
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
    test_support::FileSizeLimit limit(4096);
    too_big = write_file_atomic(target, std::string(10000, 'n'));
  }
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), std::errc::file_too_large);
  EXPECT_EQ(read_file_text(target), "old content");
  // The partial tmp file would hold space another file's save may need.
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.tmp"));
}

// Once the rename is done the target holds the new bytes: a folder that cannot be flushed
// afterwards must not turn the write into a reported failure.
TEST(WriteFileAtomic, SucceedsWhenOnlyTheFolderFlushFails) {
  TempDir dir;
  const auto target = dir / "vault.json";
  write_file_text(target, "old");
  const int status = test_support::with_folder_opens_refused([&] {
    if (flush_folder(dir.path())) return 2;  // the folder flush must fail in here
    return write_file_atomic(target, std::string_view("new")) ? 0 : 1;
  });
  ASSERT_NE(status, 126) << "seccomp filter unavailable";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file_text(target), "new");
}

// Two writers of one target (threads here, processes alike) each rename only their own complete
// bytes into place: a reader only ever sees one of the two whole contents.
TEST(WriteFileAtomic, ConcurrentWritersNeverTearTheTarget) {
  TempDir dir;
  const auto target = dir / "vault.json";
  const std::string contents[] = {std::string(300000, 'a'), std::string(100000, 'b')};
  ASSERT_TRUE(write_file_atomic(target, contents[0], FileSync::Skip));

  std::atomic<int> failures{0}, torn{0}, writers_left{2};
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (!write_file_atomic(target, text, FileSync::Skip)) ++failures;
    }
    --writers_left;
  };
  std::thread first(writer, std::cref(contents[0]));
  std::thread second(writer, std::cref(contents[1]));
  int reads = 0;
  while (writers_left > 0 || reads == 0) {
    const auto seen = read_file_text(target);
    if (!seen || (*seen != contents[0] && *seen != contents[1])) ++torn;
    ++reads;
  }
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  const auto last = read_file_text(target);
  EXPECT_TRUE(last == contents[0] || last == contents[1]);
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.tmp"));
}

// Something other than a regular file at the tmp or target name is refused at once instead of
// blocking the program (a FIFO's open waits for a peer).
TEST(WriteFileAtomic, RefusesAFifoWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "vault.tmp").c_str(), 0600), 0);
  const auto result = write_file_atomic(dir / "vault.json", std::string_view("{}"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::no_such_device_or_address);  // no reader at the FIFO
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.json"));

  // With a reader on the FIFO the open succeeds, and the file type refuses it.
  UniqueFd reader(::open((dir / "vault.tmp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  const auto with_reader = write_file_atomic(dir / "vault.json", std::string_view("{}"));
  ASSERT_FALSE(with_reader);
  EXPECT_EQ(with_reader.error(), std::errc::invalid_argument);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "vault.tmp")) << "what the writer did not make is left alone";
}

}  // namespace
}  // namespace vestrel
