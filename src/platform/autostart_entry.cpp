/*
 * Turns starting with the desktop session on or off through an XDG autostart entry.
 * autostart_entry_text validates the program path one UTF-8 sequence at a time and quotes it for
 * the Exec line. autostart_entry_path finds the entry's place under the config base, and
 * own_program_path reads /proc/self/exe. StartWithSession combines the two: enabled() tests for
 * the file, and set() writes the entry or removes it.
 */
#include "platform/autostart_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/posix_file.hpp"
#include "platform/user_folders.hpp"

namespace vestrel {
namespace {

// One well-formed UTF-8 sequence starting at `at` (no overlong forms, no surrogates, nothing
// above U+10FFFF): its scalar value and length, or none.
std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  // ASCII bytes are one sequence of their own, so the common case skips the multibyte work below.
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the length. For example C3 A9 has 110xxxxx, so two bytes,
  // starting value 0x03.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checked before any continuation byte is read, so a sequence cut off at the end of the text is
  // refused, not read past its end.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    // Continuing C3 A9: (0x03 << 6) | 0x29 = 0xE9, which is U+00E9 in 2 bytes.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{value, length};
}

// C0 controls, DEL and C1 controls (U+0080 to U+009F) are all refused in the path.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::expected<std::string, AutostartTextError> quoted_exec_argument(std::string_view path) {
  std::string out = "\"";
  for (std::size_t at = 0; at < path.size();) {
    const auto one = decode_one(path, at);
    if (!one || is_control(one->first)) return std::unexpected(AutostartTextError::UnsafeProgramPath);
    // Only the lead byte is inspected. The special cases are all ASCII, so a multibyte sequence
    // always reaches default and is copied whole.
    const char c = path[at];
    switch (c) {
      // Quoting escapes these with a backslash, and the string escapes double that backslash.
      case '"':
      case '`':
      case '$':
        // "$" becomes \\$ in the file. String unescaping turns it into \$, and the Exec quoting
        // then gives $.
        out += "\\\\";
        out += c;
        break;
      case '\\':
        // One backslash becomes four: string unescaping halves them to two, and quoting halves
        // them to one.
        out += "\\\\\\\\";
        break;
      case '%':  // field codes start with '%'
        out += "%%";
        break;
      default:
        out.append(path.substr(at, one->second));
    }
    at += one->second;
  }
  out += '"';
  return out;
}

// The entry is read by the session's autostart, so it keeps the usual 0644.
constexpr unsigned kEntryMode = 0644;

std::expected<void, std::error_code> write_entry_file(const std::filesystem::path& entry, std::string_view text,
                                                      const WholeFileWriter& write) {
  std::error_code error;
  // create_directories also succeeds when the folder already exists.
  std::filesystem::create_directories(entry.parent_path(), error);
  if (error) return std::unexpected(error);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // An empty writer falls back to the tmp-file write with mode 0644.
  if (write) return write(entry, bytes);
  return write_file_through_fresh_tmp(entry, bytes, kEntryMode);
}

}  // namespace

std::expected<std::string, AutostartTextError> autostart_entry_text(std::string_view program_path) {
  // Checked before quoting so that an unreadable program path, which own_program_path returns as
  // empty, gets its own error.
  if (program_path.empty()) return std::unexpected(AutostartTextError::UnknownProgramPath);
  auto exec = quoted_exec_argument(program_path);
  if (!exec) return std::unexpected(exec.error());
  std::string text = "[Desktop Entry]\nType=Application\nName=Vestrel\nExec=";
  text += *exec;
  text += " --hidden\nTerminal=false\n";
  return text;
}

std::optional<std::filesystem::path> autostart_entry_path() {
  auto config = xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / "autostart" / kAutostartEntryName;
}

std::string own_program_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    // readlink does not add a terminating NUL, so the returned length is what marks the end.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // A result that fills the whole buffer may have been cut short, so only a shorter one is taken
    // as complete.
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
    // The buffer doubles from 4096 up to 1 MiB; a link that still fills 1 MiB gives an empty path.
    if (buffer.size() >= (std::size_t{1} << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

StartWithSession StartWithSession::for_this_user() { return StartWithSession{autostart_entry_path(), own_program_path()}; }

bool StartWithSession::enabled() const {
  if (!entry) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(*entry, error);
}

std::expected<void, std::error_code> StartWithSession::set(bool on, const WholeFileWriter& write) const {
  // With no known entry path, turning the option either way reports no_such_file_or_directory.
  if (!entry) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (on) {
    const auto text = autostart_entry_text(program);
    if (!text) {
      // An unknown program path maps to no_such_file_or_directory, and an unsafe one to
      // illegal_byte_sequence.
      return std::unexpected(std::make_error_code(text.error() == AutostartTextError::UnknownProgramPath
                                                      ? std::errc::no_such_file_or_directory
                                                      : std::errc::illegal_byte_sequence));
    }
    return write_entry_file(*entry, *text, write);
  }
  std::error_code error;
  std::filesystem::remove(*entry, error);  // an absent entry is no error here
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace vestrel
