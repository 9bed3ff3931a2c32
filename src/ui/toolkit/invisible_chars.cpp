/*
 * Asks ICU whether c has Default_Ignorable_Code_Point; a nonzero answer counts as true.
 */
#include "ui/toolkit/invisible_chars.hpp"

#include <unicode/uchar.h>

namespace vestrel::ui {

bool draws_nothing(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

}  // namespace vestrel::ui
