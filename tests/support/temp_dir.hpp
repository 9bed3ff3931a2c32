#pragma once
// A fresh folder for one test, removed with everything in it when the test ends. It lives under
// $VESTREL_TEST_TMP (set by CTest to a folder of the build tree) or the system's temporary folder,
// or under a root the test gives.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vestrel::test_support {

class TempDir {
 public:
  TempDir() : TempDir(default_root()) {}
  explicit TempDir(const std::filesystem::path& root) {
    std::uint8_t tag[8];
    randombytes_buf(tag, sizeof tag);
    char hex[2 * sizeof tag + 1];
    sodium_bin2hex(hex, sizeof hex, tag, sizeof tag);
    path_ = root / ("vestrel-" + std::string(hex));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  static std::filesystem::path default_root() {
    const char* base = std::getenv("VESTREL_TEST_TMP");
    return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
  }

  std::filesystem::path path_;
};

}  // namespace vestrel::test_support
