#pragma once
// Reading the QR codes shown on screen. The window hides itself, a short-lived thread waits for it
// to be gone, captures every monitor, decodes the codes and leaves the distinct texts in the
// sheet's ScanSlot; then it asks for the window to be shown again and for a repaint. The next frame
// takes the texts.
//
// Only one scan runs at a time in the process: a scan started while another is still capturing
// would be shown again by the late thread in the middle of its capture.
//
// Lock order: the SharedUiState mutex, then a slot's lock. The scan thread holds a slot's lock
// only to store its result and takes the SharedUiState mutex only after releasing it.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shared_ui_state.hpp"
#include "core/import/picture.hpp"
#include "platform/screen_capture.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kCaptureFailedText = "Não foi possível capturar a tela.";
inline constexpr std::string_view kNothingOnScreenText =
    "Nenhum QR code encontrado na tela. Deixe o QR visível e tente de novo.";
// How long the hidden window gets to disappear from the screen before the capture.
inline constexpr std::chrono::milliseconds kScanSettleDelay{350};

struct ScanResult {
  struct Empty {};
  struct Texts {
    std::vector<std::string> texts;  // distinct, in first-seen order; may be empty
  };
  struct Failed {
    std::string text;  // always kCaptureFailedText
  };
  std::variant<Empty, Texts, Failed> value;
};

// Where a scan thread leaves its result for the sheet that started it. Shared by the sheet and
// its scan threads; outlives the sheet while a thread still holds it.
class ScanSlot {
 public:
  ScanSlot() = default;
  ScanSlot(const ScanSlot&) = delete;
  ScanSlot& operator=(const ScanSlot&) = delete;
  // Texts never taken (the sheet closed during the scan) are wiped.
  ~ScanSlot();

  // Replaces the content; texts of a result never taken are wiped.
  void put(ScanResult result);
  // Moves the content out and leaves Empty.
  [[nodiscard]] ScanResult take();

 private:
  std::mutex mutex_;
  ScanResult result_;
};

using ScanSlotHandle = std::shared_ptr<ScanSlot>;

// What a scan needs from the desktop; the program's are the X display and zxing-cpp, tests put
// stand-ins in their place.
struct ScreenScanServices {
  ScreenCaptureOpener open_capture;
  std::function<std::vector<std::string>(Picture)> decode;
  std::chrono::milliseconds settle = kScanSettleDelay;
  // Runs `body` on a new detached thread; false when no thread could be started.
  std::function<bool(std::function<void()>)> start_thread;
  // Asks the window for a new frame (from the scan thread).
  std::function<void()> wake;
};

// Runs `body` on a new detached thread of the default stack size; false when the system refuses one.
bool start_detached_thread(std::function<void()> body);

// Every monitor's codes: the distinct texts in first-seen order, or Failed when the monitors
// cannot be listed. A monitor that cannot be captured, or whose pixels are fewer than its size
// says, is skipped. Each capture is released as soon as it is decoded.
[[nodiscard]] ScanResult capture_and_decode(ScreenCapture& capture,
                                            const std::function<std::vector<std::string>(Picture)>& decode);

// The scan thread's body: waits, captures and decodes, stores the result in the slot, then asks
// for the window to be shown again and for a repaint, and ends the process's running scan.
void scan_screen_for_qr_task(ScanSlotHandle slot, SharedUiHandle shared, ScreenScanServices services);

enum class ScanStart {
  Started,   // the window is hidden and the thread runs
  Busy,      // another scan of this process is still running; nothing was done
  NoThread,  // the thread could not be started; the window was shown again
};

// Starts one scan, called on the window thread with `state` (the SharedUiState) held: hides the
// window, drops a pending show request (the scan asks for one when it ends) and starts the thread.
[[nodiscard]] ScanStart start_screen_scan(const ScanSlotHandle& slot, const SharedUiHandle& shared,
                                          SharedUiState& state, const ScreenScanServices& services,
                                          const std::function<void()>& hide_window,
                                          const std::function<void()>& show_window);

// Whether a scan of this process is running now.
[[nodiscard]] bool screen_scan_running();

}  // namespace vestrel::ui
