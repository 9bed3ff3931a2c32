#pragma once
// The add sheet's reads of an image file and of the clipboard. They run on the window thread
// outside the frame's hold of the shared state (a file dialog can stay open for minutes, a
// clipboard owner can be slow): the frame only asks for a read, the read gives a ReadOutcome, and
// the next frame hands that to the sheet under the hold.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/import/image_file.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kFileOpenFailedText = "Não foi possível abrir o arquivo.";
inline constexpr std::string_view kNotAnImageText = "Este arquivo não é uma imagem suportada.";
inline constexpr std::string_view kNothingInImageText = "Nenhum QR code encontrado nesta imagem.";
inline constexpr std::string_view kBadClipboardImageText = "Imagem inválida na área de transferência.";
inline constexpr std::string_view kNothingInClipboardImageText = "Nenhum QR code encontrado na imagem copiada.";
inline constexpr std::string_view kClipboardEmptyText = "Copie uma imagem com o QR code ou um link otpauth://.";

// The open dialog's one filter.
inline constexpr std::string_view kImageFilterName = "Imagens";
inline constexpr std::string_view kImageExtensions[] = {"png", "jpg", "jpeg", "bmp", "webp", "gif"};

enum class SheetRead { ImageFile, Clipboard };

struct ReadCancelled {};
struct ReadTexts {
  std::vector<std::string> texts;
  std::string_view nothing_found;  // one of the constants above
};
struct ReadMessage {
  std::string text;
};
using ReadOutcome = std::variant<ReadCancelled, ReadTexts, ReadMessage>;

// The desktop's open dialog (SDL on the program, a stand-in in tests).
class ImageFilePicker {
 public:
  struct Unavailable {};  // no dialog can be shown on this desktop
  virtual ~ImageFilePicker() = default;
  // The chosen file; none when the dialog was cancelled.
  virtual std::expected<std::optional<std::filesystem::path>, Unavailable> pick_image() = 0;
};

// The clipboard as the add sheet reads it (SDL on the program, a stand-in in tests).
class ClipboardReader {
 public:
  virtual ~ClipboardReader() = default;
  // The bytes of an image file offered on the clipboard ("image/png" first), none without one.
  virtual std::optional<std::vector<std::uint8_t>> read_image() = 0;
  // The clipboard's text, none without one. It may carry a secret: the caller wipes it.
  virtual std::optional<std::string> read_text() = 0;
};

// Decodes an image file's bytes and returns the texts of its QR codes (qr_texts_in_image_file).
using ImageQrDecoder =
    std::function<std::expected<std::vector<std::string>, ImageFileError>(std::span<const std::uint8_t>)>;

// The dialog, the file and its codes.
[[nodiscard]] ReadOutcome read_image_file(ImageFilePicker& picker, const ImageQrDecoder& decode);

// An image on the clipboard wins over a text; a text counts only when it begins with "otpauth".
[[nodiscard]] ReadOutcome read_clipboard(ClipboardReader& clipboard, const ImageQrDecoder& decode);

}  // namespace vestrel::ui
