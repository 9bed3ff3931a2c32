#include "ui/shell/sdl_clipboard.hpp"

#include <SDL3/SDL.h>

#include <array>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "ui/shell/sdl_secret_block.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kHintType = "x-kde-passwordManagerHint";
constexpr std::array<const char*, 6> kMimeTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                                   "TEXT", "STRING", "x-kde-passwordManagerHint"};

const void* offer(void* userdata, const char* mime_type, size_t* size) {
  const auto* text = static_cast<const SecretText*>(userdata);
  if (mime_type != nullptr && kHintType == mime_type) {
    static constexpr char kSecret[] = "secret";
    *size = sizeof kSecret - 1;
    return kSecret;
  }
  *size = text->size();
  return text->view().data();
}

void release(void* userdata) { delete static_cast<SecretText*>(userdata); }

// Runs on the window thread, inside SDL's own (C) event code, which no exception may cross. A task
// that fails (no memory to read the clipboard, say) leaves its work undone: the code slot still
// holds the code, so the lock, quit and exit paths clear it.
void run_task(void* userdata) {
  const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(userdata));
  try {
    (*task)();
  } catch (...) {
  }
}

}  // namespace

SdlClipboard::SdlClipboard()
    : start_thread_([](std::function<void()> body) { std::thread(std::move(body)).detach(); }) {}

bool SdlClipboard::write_secret_text(std::string_view text) {
  auto* held = new SecretText(text);
  // SDL owns `held` from here: it calls release when the clipboard is replaced or cleared.
  return SDL_SetClipboardData(&offer, &release, held, const_cast<const char**>(kMimeTypes.data()),
                              kMimeTypes.size());
}

std::optional<SecretText> SdlClipboard::read_text() {
  // Not preceded by SDL_HasClipboardText: on X11 that fetches the whole text and frees it
  // unwiped. Without a text the data is null.
  std::size_t size = 0;
  void* data = SDL_GetClipboardData("text/plain;charset=utf-8", &size);
  const SdlSecretBlock block(data, size);
  if (block.empty()) return std::nullopt;
  return SecretText(block.view());
}

void SdlClipboard::clear() { SDL_ClearClipboardData(); }

bool SdlClipboard::run_later(std::chrono::milliseconds delay, std::function<void()> task) {
  // Boxed here, where a failure can still be reported: the sleeping thread allocates nothing, so
  // nothing in it can throw. The box goes with the thread's body until SDL takes it.
  try {
    auto box = std::make_shared<std::unique_ptr<std::function<void()>>>(
        std::make_unique<std::function<void()>>(std::move(task)));
    start_thread_([delay, box] {
      std::this_thread::sleep_for(delay);
      std::function<void()>* boxed = box->release();
      // SDL runs it on the window thread; when SDL cannot take it (out of memory) it is dropped.
      if (!SDL_RunOnMainThread(&run_task, boxed, false)) delete boxed;
    });
  } catch (const std::exception&) {  // no thread (std::system_error) or no memory for it
    return false;
  }
  return true;
}

}  // namespace vestrel::ui
