#include "platform/autostart_entry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::names_in;
using test_support::ScopedEnv;
using test_support::TempDir;

std::string exec_line(std::string_view text) {
  const auto start = text.find("\nExec=");
  if (start == std::string_view::npos) return {};
  const auto end = text.find('\n', start + 1);
  return std::string(text.substr(start + 1, end - start - 1));
}

TEST(AutostartEntry, QuotesAndEscapesTheProgramPath) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/usr/bin/vestrel", R"(Exec="/usr/bin/vestrel" --hidden)"},
      {"/opt/My Apps/vestrel", R"(Exec="/opt/My Apps/vestrel" --hidden)"},
      {"/opt/Cofre é/vestrel", "Exec=\"/opt/Cofre é/vestrel\" --hidden"},
      // Quoting puts a backslash before '"', '`' and '$'; the string escapes double it.
      {R"(/a"b/vestrel)", R"(Exec="/a\\"b/vestrel" --hidden)"},
      {"/a`b/vestrel", R"(Exec="/a\\`b/vestrel" --hidden)"},
      {"/a$HOME/vestrel", R"(Exec="/a\\$HOME/vestrel" --hidden)"},
      // A literal backslash takes four.
      {R"(/a\b/vestrel)", R"(Exec="/a\\\\b/vestrel" --hidden)"},
      {"/100%/vestrel %f", R"(Exec="/100%%/vestrel %%f" --hidden)"},
      {"/a'b;c&d|e/vestrel", R"(Exec="/a'b;c&d|e/vestrel" --hidden)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto text = autostart_entry_text(c.path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(exec_line(*text), c.exec);
    EXPECT_TRUE(text->starts_with("[Desktop Entry]\n"));
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text->find("\nName=Vestrel\n"), std::string::npos);
  }
}

TEST(AutostartEntry, RefusesAPathItCannotWriteSafely) {
  const std::string cases[] = {
      std::string("/opt/a\nExec=/bin/evil/vestrel"),  // would start a second Exec line
      std::string("/opt/a\rb"),
      std::string("/opt/a\tb"),
      std::string("/opt/a\x01"),
      std::string("/opt/a\x7f"),
      std::string("/opt/a\xc2\x85"),      // U+0085, a C1 control
      std::string("/opt/a\xff/vestrel"),  // not UTF-8
      std::string("/opt/\xc0\xaf"),       // overlong '/'
      std::string("/opt/\xed\xa0\x80"),   // a surrogate
      std::string("/opt/\xe2\x82"),       // cut short
      std::string("/opt/\xf4\x90\x80\x80"),  // above U+10FFFF
      std::string("/opt/a\0b", 8),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(::testing::PrintToString(path));
    const auto text = autostart_entry_text(path);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), AutostartTextError::UnsafeProgramPath);
  }
  // The program's own path could not be read: an `Exec=""` entry would start nothing.
  const auto unknown = autostart_entry_text("");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), AutostartTextError::UnknownProgramPath);
}

TEST(AutostartEntry, LivesInTheUsersAutostartFolder) {
  TempDir dir;
  ScopedEnv env;
  env.set("HOME", (dir / "home").string());
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_entry_path(), dir / "home/.config/autostart/vestrel.desktop");
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(autostart_entry_path(), dir / "home/.config/autostart/vestrel.desktop");
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  EXPECT_EQ(autostart_entry_path(), dir / "config/autostart/vestrel.desktop");
}

TEST(AutostartEntry, OnWritesTheEntryAndOffRemovesIt) {
  TempDir dir;
  const StartWithSession option{dir / "config/autostart/vestrel.desktop", "/opt/My Apps/vestrel"};
  EXPECT_FALSE(option.enabled());
  // Off with no entry: already off, no error.
  EXPECT_TRUE(option.set(false).has_value());

  ASSERT_TRUE(option.set(true).has_value());
  EXPECT_TRUE(option.enabled());
  EXPECT_EQ(test_support::read_file_text(*option.entry), *autostart_entry_text("/opt/My Apps/vestrel"));
  // The entry alone: no temporary file of the write is left beside it.
  EXPECT_EQ(names_in(dir / "config/autostart"), std::set<std::string>{"vestrel.desktop"});
  // On again rewrites it whole.
  ASSERT_TRUE(option.set(true).has_value());
  EXPECT_TRUE(option.enabled());
  EXPECT_EQ(names_in(dir / "config/autostart"), std::set<std::string>{"vestrel.desktop"});

  ASSERT_TRUE(option.set(false).has_value());
  EXPECT_FALSE(option.enabled());
  EXPECT_EQ(names_in(dir / "config/autostart"), std::set<std::string>{});
}

TEST(AutostartEntry, AnythingButARegularFileReadsOff) {
  TempDir dir;
  const StartWithSession folder_in_the_way{dir / "vestrel.desktop", "/usr/bin/vestrel"};
  std::filesystem::create_directories(dir / "vestrel.desktop/inside");
  EXPECT_FALSE(folder_in_the_way.enabled());
  EXPECT_FALSE(folder_in_the_way.set(false).has_value());  // not removable: reported

  const StartWithSession fifo{dir / "fifo.desktop", "/usr/bin/vestrel"};
  ASSERT_EQ(::mkfifo(fifo.entry->c_str(), 0600), 0);
  EXPECT_FALSE(fifo.enabled());

  const StartWithSession nowhere{std::nullopt, "/usr/bin/vestrel"};
  EXPECT_FALSE(nowhere.enabled());
  EXPECT_FALSE(nowhere.set(true).has_value());
}

TEST(AutostartEntry, AnUnsafeOrUnknownPathWritesNothing) {
  for (const std::string program : {"/opt/a\nb/vestrel", ""}) {
    SCOPED_TRACE(::testing::PrintToString(program));
    TempDir dir;
    const StartWithSession option{dir / "autostart/vestrel.desktop", program};
    EXPECT_FALSE(option.set(true).has_value());
    EXPECT_FALSE(option.enabled());
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
  }
}

// The autostart folder is the desktop's, not ours: a link planted at a name a writer could pick
// for its temporary file must not redirect the write, and stays as it is.
TEST(AutostartEntry, APlantedLinkAtTheTmpNameIsNeitherFollowedNorTouched) {
  TempDir dir;
  const auto folder = dir / "autostart";
  std::filesystem::create_directories(folder);
  test_support::write_file_text(dir / "victim", "precious");
  std::filesystem::create_symlink(dir / "victim", folder / "vestrel.tmp");
  const StartWithSession option{folder / "vestrel.desktop", "/usr/bin/vestrel"};

  ASSERT_TRUE(option.set(true).has_value());
  EXPECT_EQ(test_support::read_file_text(dir / "victim"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "vestrel.tmp"));
  EXPECT_FALSE(std::filesystem::is_symlink(*option.entry));
  EXPECT_EQ(test_support::read_file_text(*option.entry), *autostart_entry_text("/usr/bin/vestrel"));
  // The entry and the planted link: no temporary file left behind.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"vestrel.desktop", "vestrel.tmp"}));
}

TEST(AutostartEntry, ThisProgramsPathIsKnown) {
  const std::string path = own_program_path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace vestrel
