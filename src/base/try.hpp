#pragma once
// Error propagation for std::expected. VESTREL_TRY(expr) evaluates expr (a std::expected); on an
// error it returns that error from the enclosing function (whose result is a std::expected with
// the same or a convertible error type), else the whole expression is the moved-out value (nothing
// for std::expected<void, E>):
//
//   const auto text = VESTREL_TRY(json_string(value, name, type_label));
//   VESTREL_TRY(write_all(fd, bytes));
//
// It is a GNU statement expression (GCC and clang; __extension__ keeps -Wpedantic quiet). Not for
// coroutines: it returns with `return`, never `co_return`.
#include <expected>
#include <type_traits>
#include <utility>

namespace vestrel::try_detail {

template <typename T, typename E>
T take_value(std::expected<T, E>&& result) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return std::move(*result);
  }
}

}  // namespace vestrel::try_detail

#define VESTREL_TRY(...)                                                                    \
  __extension__({                                                                           \
    auto vestrel_try_result_ = (__VA_ARGS__);                                               \
    if (!vestrel_try_result_) return std::unexpected(std::move(vestrel_try_result_).error()); \
    ::vestrel::try_detail::take_value(std::move(vestrel_try_result_));                      \
  })
