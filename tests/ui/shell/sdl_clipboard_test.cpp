#include "ui/shell/sdl_clipboard.hpp"

#include <gtest/gtest.h>

#include <system_error>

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

}  // namespace
}  // namespace vestrel::ui
