#include "app/startup/side_task.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace vestrel {
namespace {

// A helper of the start-up that fails, on its thread or (without one) on the caller's, gives its
// failure's text instead of ending the program; one that works gives its result.
TEST(SideTask, GivesTheResultOrWhyItFailed) {
  const auto works = [] { return std::make_unique<int>(7); };
  const auto throws_bad_alloc = []() -> std::unique_ptr<int> { throw std::bad_alloc(); };
  const auto throws_other = []() -> std::unique_ptr<int> { throw 42; };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<int>()> task;
    bool on_a_thread;
    std::optional<int> result;  // none: failed
    std::string failure;
  };
  const Case cases[] = {
      {"works on its thread", works, true, 7, ""},
      {"works here", works, false, 7, ""},
      {"out of memory on its thread", throws_bad_alloc, true, std::nullopt, std::bad_alloc().what()},
      {"out of memory here", throws_bad_alloc, false, std::nullopt, std::bad_alloc().what()},
      {"not an exception class", throws_other, true, std::nullopt, "erro desconhecido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::future<std::unique_ptr<int>> task;
    if (c.on_a_thread) task = std::async(std::launch::async, c.task);
    const auto got = side_task_result(task, c.task);
    ASSERT_EQ(got.has_value(), c.result.has_value());
    if (got) {
      EXPECT_EQ(**got, *c.result);
    } else {
      EXPECT_EQ(got.error(), c.failure);
    }
  }
}

}  // namespace
}  // namespace vestrel
