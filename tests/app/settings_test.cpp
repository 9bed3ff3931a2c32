#include "app/settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

Settings read_text(std::string_view text) {
  return read_settings_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

constexpr Settings kDefaults{};

TEST(SettingsFile, ReaderCases) {
  const Settings dark{ThemeChoice::Dark, 15, true, true, false};
  const Settings off{ThemeChoice::System, 0, true, true, false};
  const Settings all_set{ThemeChoice::Light, 4294967295u, false, false, true};
  struct Case {
    const char* text;
    Settings expected;
  } cases[] = {
      {R"({"theme": "Dark"})", dark},
      {R"({"theme": "dark"})", kDefaults},  // names are case-sensitive
      {R"({"auto_lock_minutes": 0})", off},
      {R"({"auto_lock_minutes": -1})", kDefaults},
      {R"({"auto_lock_minutes": 4294967296})", kDefaults},
      {R"({"auto_lock_minutes": 2.5})", kDefaults},
      {R"({"auto_lock_minutes": "15"})", kDefaults},
      {R"({"close_to_tray": 1})", kDefaults},
      {R"({"theme": "Dark", "extra": [1, {"x": null}]})", dark},  // unknown keys are skipped
      {R"({"theme": "Dark", "theme": "Dark"})", kDefaults},       // a key given twice
      {R"({"theme": "Dark"} x)", kDefaults},                      // trailing text
      {" \t\r\n{\"theme\": \"Dark\"}\n ", dark},
      {"\xEF\xBB\xBF{\"theme\": \"Dark\"}", kDefaults},  // a byte-order mark is not white space
      {R"({"theme": {"Dark": null}})", dark},
      {R"({"theme": {"Dark": 1}})", kDefaults},
      {R"({"theme": {"Dark": null, "Light": null}})", kDefaults},
      {R"({"theme": 2})", kDefaults},
      {R"(["Light", 4294967295, false, false, true])", all_set},
      {R"(["Dark"])", dark},
      {R"([])", kDefaults},
      {R"(["Dark", 15, true, true, false, true])", kDefaults},  // a sixth value
      {R"({"tray_hint_shown": true, "auto_update": false, "close_to_tray": false, "auto_lock_minutes": 4294967295,
           "theme": "Light"})",
       all_set},
      {"", kDefaults},
      {"null", kDefaults},
      {"{", kDefaults},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.text), c.expected) << c.text;
}

TEST(SettingsFile, WritesTheExactDefaultBytesAndReadsThemBack) {
  EXPECT_EQ(settings_file_text(kDefaults),
            "{\n  \"theme\": \"System\",\n  \"auto_lock_minutes\": 15,\n  \"close_to_tray\": true,\n"
            "  \"auto_update\": true,\n  \"tray_hint_shown\": false\n}");

  test_support::TempDir dir;
  EXPECT_EQ(load_settings_file(dir.path()), kDefaults);  // no file
  const Settings changed{ThemeChoice::Dark, 0, false, true, true};
  ASSERT_TRUE(write_settings_file(changed, dir.path()).has_value());
  EXPECT_EQ(test_support::read_file_text(dir / "settings.json"), settings_file_text(changed));
  EXPECT_EQ(load_settings_file(dir.path()), changed);

  // An extra member is read past and gone from the next write.
  test_support::write_file_text(dir / "settings.json", R"({"theme": "Light", "window": {"w": 3}})");
  const Settings light = load_settings_file(dir.path());
  EXPECT_EQ(light.theme, ThemeChoice::Light);
  ASSERT_TRUE(write_settings_file(light, dir.path()).has_value());
  EXPECT_EQ(test_support::read_file_text(dir / "settings.json").value_or("window").find("window"), std::string::npos);
}

TEST(SettingsFile, AFailedWriteIsReportedAndLeavesTheFileAsItWas) {
  test_support::TempDir dir;
  EXPECT_FALSE(write_settings_file(kDefaults, dir / "missing" / "folder").has_value());  // nothing thrown
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A folder where the file should go: the write fails and the folder stays.
  std::filesystem::create_directory(dir / "settings.json");
  EXPECT_FALSE(write_settings_file(kDefaults, dir.path()).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json"));
}

// The start must neither wait on nor swallow whatever sits at the name: only a regular file of at
// most kSettingsFileLimit bytes is read; anything else gives the defaults at once.
TEST(SettingsFile, OnlyASmallRegularFileIsReadAndTheRestGivesTheDefaultsAtOnce) {
  const Settings dark{ThemeChoice::Dark, 15, true, true, false};
  const std::string member = R"({"theme": "Dark"})";
  const std::string at_limit = member + std::string(kSettingsFileLimit - member.size(), ' ');
  enum class Kind { Text, Fifo, Link };
  const struct {
    const char* name;
    Kind kind;
    std::string content;  // the text, or the link's target
    Settings expected;
  } cases[] = {
      {"exactly the limit", Kind::Text, at_limit, dark},
      {"one byte over the limit", Kind::Text, at_limit + " ", kDefaults},
      {"FIFO", Kind::Fifo, "", kDefaults},
      {"link to /dev/zero", Kind::Link, "/dev/zero", kDefaults},
      {"link to a good file", Kind::Link, "good.json", kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const auto path = dir / "settings.json";
    test_support::write_file_text(dir / "good.json", member);
    switch (c.kind) {
      case Kind::Text: test_support::write_file_text(path, c.content); break;
      case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Kind::Link: std::filesystem::create_symlink(c.content, path); break;
    }
    auto loaded = std::async(std::launch::async, [&] { return load_settings_file(dir.path()); });
    if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read is still waiting";
      // A writer that comes and goes releases a read blocked on the FIFO.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(loaded.get(), c.expected);
  }
}

}  // namespace
}  // namespace vestrel
