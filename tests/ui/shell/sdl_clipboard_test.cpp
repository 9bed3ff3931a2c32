#include "ui/shell/sdl_clipboard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace vestrel::ui {
namespace {

TEST(SdlClipboard, ATimerWhoseThreadCannotStartReportsItInsteadOfThrowing) {
  SdlClipboard clipboard([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  bool ran = false;
  EXPECT_FALSE(clipboard.run_later(std::chrono::milliseconds(0), [&] { ran = true; }));
  EXPECT_FALSE(ran);

  std::function<void()> started;
  SdlClipboard working([&](std::function<void()> body) { started = std::move(body); });
  EXPECT_TRUE(working.run_later(std::chrono::milliseconds(0), [] {}));
  EXPECT_TRUE(started);
}

// The clearing task runs where SDL runs it: on the window thread, or (SDL's events not started, as
// here) on the timer's own thread. A task that throws (no memory to read the clipboard) must end
// neither that thread nor the process.
TEST(SdlClipboard, ATimerTaskThatThrowsEndsNothingButItself) {
  std::thread timer;
  SdlClipboard clipboard([&](std::function<void()> body) { timer = std::thread(std::move(body)); });
  std::atomic<bool> ran{false};
  EXPECT_TRUE(clipboard.run_later(std::chrono::milliseconds(0), [&] {
    ran = true;
    throw std::bad_alloc();
  }));
  timer.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vestrel::ui
