#include "ui/shell/sdl_sheet_reads.hpp"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/import/zxing_qr_reader.hpp"
#include "platform/screen_capture.hpp"
#include "ui/shell/sdl_secret_block.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kPng = "image/png";

std::optional<std::vector<std::uint8_t>> clipboard_bytes(const char* type) {
  std::size_t size = 0;
  void* data = SDL_GetClipboardData(type, &size);
  if (data == nullptr) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (size != 0) bytes.emplace(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  SDL_free(data);
  return bytes;
}

// The owner's image types, "image/png" first.
std::vector<std::string> offered_image_types() {
  std::size_t count = 0;
  char** types = SDL_GetClipboardMimeTypes(&count);
  std::vector<std::string> images;
  if (types == nullptr) return images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view type = types[i];
    if (type == kPng) {
      images.insert(images.begin(), std::string(type));
    } else if (type.starts_with("image/")) {
      images.emplace_back(type);
    }
  }
  SDL_free(types);
  return images;
}

struct DialogWait {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool failed = false;
  std::optional<std::filesystem::path> chosen;
};

void SDLCALL dialog_done(void* userdata, const char* const* files, int /*filter*/) {
  auto* wait = static_cast<DialogWait*>(userdata);
  const std::lock_guard lock(wait->mutex);
  if (files == nullptr) {
    wait->failed = true;
  } else if (files[0] != nullptr) {
    wait->chosen = std::filesystem::path(files[0]);
  }
  wait->done = true;
  wait->done_changed.notify_all();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SdlClipboardReader::read_image() {
  std::vector<std::string> types = offered_image_types();
  // Without a list (a display that does not report the owner's types) PNG is asked for once.
  if (types.empty()) {
    std::size_t count = 0;
    char** any = SDL_GetClipboardMimeTypes(&count);
    SDL_free(any);
    if (count == 0) types.emplace_back(kPng);
  }
  for (const auto& type : types) {
    if (auto bytes = clipboard_bytes(type.c_str())) return bytes;
  }
  return std::nullopt;
}

std::optional<std::string> SdlClipboardReader::read_text() {
  // A copied link carries its account's secret: SDL's buffer is wiped before it goes back, and
  // the caller wipes the copy (read_clipboard). SDL_HasClipboardText is not asked first: on X11
  // it fetches the whole text and frees it unwiped. Without a text SDL gives an empty one.
  const SdlSecretBlock text(SDL_GetClipboardText());
  if (text.view().empty()) return std::nullopt;
  return std::string(text.view());
}

AddSheetServices desktop_add_sheet_services(SDL_Window* window, std::function<void()> wake) {
  AddSheetServices services;
  services.scan.open_capture = &open_x11_screen_capture;
  services.scan.decode = [](Picture picture) { return decode_qr_texts(std::move(picture)); };
  services.scan.wake = std::move(wake);
  services.files = std::make_shared<SdlImageFilePicker>(window);
  services.clipboard = std::make_shared<SdlClipboardReader>();
  services.decode_image = [](std::span<const std::uint8_t> bytes) { return qr_texts_in_image_file(bytes); };
  return services;
}

std::string image_filter_pattern() {
  std::string pattern;
  for (const bool upper : {false, true}) {
    for (const auto extension : kImageExtensions) {
      if (!pattern.empty()) pattern += ';';
      for (const char c : extension) pattern += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
  }
  return pattern;
}

std::expected<std::optional<std::filesystem::path>, ImageFilePicker::Unavailable> SdlImageFilePicker::pick_image() {
  const std::string name(kImageFilterName);
  const std::string pattern = image_filter_pattern();
  const SDL_DialogFileFilter filter{name.c_str(), pattern.c_str()};
  DialogWait wait;  // SDL calls dialog_done exactly once, before this returns
  SDL_ShowOpenFileDialog(&dialog_done, &wait, parent_, &filter, 1, nullptr, false);
  std::unique_lock lock(wait.mutex);
  while (!wait.done) {
    lock.unlock();
    SDL_PumpEvents();  // the portal's answer arrives through SDL's event pump
    lock.lock();
    wait.done_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return wait.done; });
  }
  if (wait.failed) return std::unexpected(Unavailable{});
  return std::move(wait.chosen);
}

}  // namespace vestrel::ui
