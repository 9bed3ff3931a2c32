/*
 * Checks that VESTREL_TRY, used as an expression on a std::expected, yields the value on success
 * and otherwise returns that error from the enclosing function, for int, void and move-only
 * results.
 */
#include "base/try.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

namespace vestrel {
namespace {

enum class Fault { first, second };

std::expected<int, Fault> number(bool ok, Fault fault = Fault::first) {
  if (!ok) return std::unexpected(fault);
  return 20;
}

std::expected<void, Fault> check(bool ok) {
  if (!ok) return std::unexpected(Fault::second);
  return {};
}

std::expected<std::unique_ptr<std::string>, Fault> owned(bool ok) {
  if (!ok) return std::unexpected(Fault::first);
  return std::make_unique<std::string>("kept");
}

// Each step either hands its value on or returns its own error, and the later steps never run.
std::expected<int, Fault> steps(bool first_ok, bool void_ok, bool owned_ok, int& reached) {
  // If number fails, steps returns here with Fault::first and reached stays 0, as the second case
  // expects.
  const int value = VESTREL_TRY(number(first_ok));
  reached = 1;
  VESTREL_TRY(check(void_ok));
  reached = 2;
  // Binding a move-only unique_ptr here compiles only if the macro moves the value out.
  auto text = VESTREL_TRY(owned(owned_ok));
  reached = 3;
  // With every step passing, 20 plus the four characters of "kept" gives the 24 the first case
  // expects.
  return value + static_cast<int>(text->size());
}

TEST(Try, PassesValuesOnAndReturnsTheFirstError) {
  struct Case {
    bool first_ok, void_ok, owned_ok;
    std::expected<int, Fault> result;
    int reached;
  };
  const Case cases[] = {
      {true, true, true, 24, 3},
      {false, true, true, std::unexpected(Fault::first), 0},
      {true, false, true, std::unexpected(Fault::second), 1},
      {true, true, false, std::unexpected(Fault::first), 2},
  };
  for (const auto& c : cases) {
    int reached = 0;
    EXPECT_EQ(steps(c.first_ok, c.void_ok, c.owned_ok, reached), c.result);
    EXPECT_EQ(reached, c.reached);
  }
}

}  // namespace
}  // namespace vestrel
