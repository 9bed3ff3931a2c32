#pragma once
// Prints colours as their four stored bytes in test failures.
#include <ostream>

#include "ui/theme/color.hpp"

namespace vestrel::ui {

inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

}  // namespace vestrel::ui
