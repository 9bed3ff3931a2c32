/*
 * Runs at most one screen scan at a time in the process, with a process-wide flag.
 * start_screen_scan claims the flag, hides the window and starts a detached thread. That thread
 * waits, then capture_and_decode walks each monitor, collects the distinct texts and wipes the
 * rest. The thread puts the result in the shared ScanSlot, sets show_requested, wakes the window
 * and clears the flag last. ScanSlot guards its one result with a mutex and wipes texts that are
 * replaced or never taken.
 */
#include "ui/add/screen_scan.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "base/wipe.hpp"

namespace vestrel::ui {
namespace {

// Set from the start of a scan until its thread has asked for the window to be shown again.
std::atomic<bool> g_scan_running{false};

// Deleter handed to Picture::adopt: frees the adopted pixel buffer once the Picture is done with
// it.
void release_pixels(void* pixels) { delete[] static_cast<std::uint8_t*>(pixels); }

// Only Texts carry account secrets; Empty and Failed hold nothing to wipe.
void wipe_result(ScanResult& result) {
  if (auto* texts = std::get_if<ScanResult::Texts>(&result.value)) wipe_strings(texts->texts);
}

}  // namespace

ScanSlot::~ScanSlot() { wipe_result(result_); }

void ScanSlot::put(ScanResult result) {
  const std::lock_guard lock(mutex_);
  wipe_result(result_);
  result_ = std::move(result);
}

// std::exchange leaves Empty behind, so a second take gives Empty rather than the same texts
// again.
ScanResult ScanSlot::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(result_, ScanResult{});
}

// The std::thread constructor throws system_error when no thread can be created; false lets the
// caller show the window again.
bool start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

ScanResult capture_and_decode(ScreenCapture& capture, const std::function<std::vector<std::string>(Picture)>& decode) {
  const auto monitors = capture.monitors();
  if (!monitors) return ScanResult{ScanResult::Failed{std::string(kCaptureFailedText)}};
  std::vector<std::string> texts;
  for (const auto& monitor : *monitors) {
    auto shot = capture.capture(monitor);
    if (!shot || !shot->rgba) continue;
    // The byte count is computed in 64 bits; 1920 by 1080 gives 8294400.
    const std::uint64_t needed = std::uint64_t{shot->width} * shot->height * 4;
    // Dividing back catches a product that wrapped. A zero width gives 0 needed bytes and skips
    // the division.
    if (shot->width != 0 && needed / shot->width / 4 != shot->height) continue;  // overflow
    // A buffer shorter than its dimensions claim is skipped, so the decoder never reads past it.
    if (needed > shot->size) continue;
    Picture picture = Picture::adopt(shot->width, shot->height, shot->rgba.release(), &release_pixels);
    shot.reset();
    // The picture is moved in, so the pixels are released when the decoding returns.
    std::vector<std::string> found = decode(std::move(picture));
    // A linear search keeps first-seen order across monitors; a text already kept stays in
    // `found`.
    for (auto& text : found) {
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    wipe_strings(found);  // the repeated ones
  }
  return ScanResult{ScanResult::Texts{std::move(texts)}};
}

void scan_screen_for_qr_task(ScanSlotHandle slot, SharedUiHandle shared, ScreenScanServices services) {
  std::this_thread::sleep_for(services.settle);
  // Starts as Failed, so a missing opener, a null capture or bad_alloc all report the capture
  // failure.
  ScanResult result{ScanResult::Failed{std::string(kCaptureFailedText)}};
  if (services.open_capture) {
    try {
      if (auto capture = services.open_capture()) result = capture_and_decode(*capture, services.decode);
    } catch (const std::bad_alloc&) {
      // A capture too large for memory: reported like a display that cannot be read.
    }
  }
  slot->put(std::move(result));
  // Drops this thread's reference before taking the shared lock. If the sheet already closed, the
  // slot is destroyed and its texts wiped here.
  slot.reset();
  {
    auto state = shared->lock();
    state->show_requested = true;
  }
  if (services.wake) services.wake();
  // Cleared only after the show request. A new scan can then start only once that request is set,
  // and its start drops it.
  g_scan_running.store(false);
}

ScanStart start_screen_scan(const ScanSlotHandle& slot, const SharedUiHandle& shared, SharedUiState& state,
                            const ScreenScanServices& services, const std::function<void()>& hide_window,
                            const std::function<void()>& show_window) {
  bool idle = false;
  // Moves the flag from false to true atomically; a scan already holding it gets Busy and the
  // window is left alone.
  if (!g_scan_running.compare_exchange_strong(idle, true)) return ScanStart::Busy;
  // A show request left from before would bring the window back during the capture.
  state.show_requested = false;
  if (hide_window) hide_window();
  // Captures the handles by value, so the thread keeps the slot and shared state alive on its own.
  auto body = [slot, shared, services] { scan_screen_for_qr_task(slot, shared, services); };
  const bool started = services.start_thread ? services.start_thread(std::move(body)) : start_detached_thread(body);
  // Undoes the start: the window comes back and the flag is freed for the next try.
  if (!started) {
    if (show_window) show_window();
    g_scan_running.store(false);
    return ScanStart::NoThread;
  }
  return ScanStart::Started;
}

bool screen_scan_running() { return g_scan_running.load(); }

}  // namespace vestrel::ui
