/*
 * Reads an image file or the clipboard into a ReadOutcome: cancelled, found texts with the message
 * for an empty find, or an error message. The clipboard's text is wiped after the one copy worth
 * keeping is made.
 */
#include "ui/add/sheet_reads.hpp"

#include <fstream>
#include <iterator>

#include "base/wipe.hpp"
#include "core/import/link_text.hpp"
#include "core/text/utf8.hpp"

namespace vestrel::ui {
namespace {

// Gives nullopt when the file cannot be opened or the stream fails. An empty file gives an empty
// vector, which goes on to the decoder.
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool begins_with_otpauth(std::string_view trimmed) {
  if (trimmed.size() < 7) return false;
  return ascii_lower(trimmed.substr(0, 7)) == "otpauth";
}

}  // namespace

ReadOutcome read_image_file(ImageFilePicker& picker, const ImageQrDecoder& decode) {
  const auto picked = picker.pick_image();
  // An unexpected result means no dialog can be shown, and it is reported like a file that cannot
  // be opened; an empty optional is a cancel.
  if (!picked) return ReadMessage{std::string(kFileOpenFailedText)};
  if (!*picked) return ReadCancelled{};
  std::error_code error;
  // The error_code form does not throw; when the check fails it returns false, and the read is
  // attempted anyway.
  if (std::filesystem::is_directory(**picked, error)) return ReadMessage{std::string(kFileOpenFailedText)};
  auto bytes = read_whole(**picked);
  if (!bytes) return ReadMessage{std::string(kFileOpenFailedText)};
  auto texts = decode(*bytes);
  if (!texts) return ReadMessage{std::string(kNotAnImageText)};
  return ReadTexts{std::move(*texts), kNothingInImageText};
}

ReadOutcome read_clipboard(ClipboardReader& clipboard, const ImageQrDecoder& decode) {
  // A clipboard image that fails to decode gives its own message instead of falling back to the
  // text.
  if (auto image = clipboard.read_image()) {
    auto texts = decode(*image);
    if (!texts) return ReadMessage{std::string(kBadClipboardImageText)};
    return ReadTexts{std::move(*texts), kNothingInClipboardImageText};
  }
  auto text = clipboard.read_text();
  const std::string_view trimmed = text ? trim_unicode_white_space(*text) : std::string_view{};
  // The default covers both no text and a text that does not begin with "otpauth".
  ReadOutcome outcome = ReadMessage{std::string(kClipboardEmptyText)};
  if (begins_with_otpauth(trimmed)) {
    // Moved in, not listed: a list's elements are copied and the copies dropped unwiped.
    std::vector<std::string> texts;
    texts.push_back(std::string(trimmed));
    outcome = ReadTexts{std::move(texts), kNothingInClipboardImageText};
  }
  if (text) wipe_string(*text);
  return outcome;
}

}  // namespace vestrel::ui
