#pragma once
// Characters that are never drawn: those Unicode marks Default_Ignorable_Code_Point (joiners,
// variation selectors, the Hangul fillers, the Khmer inherent vowels, bidirectional controls,
// tags, the soft hyphen...). Text that holds one looks as it would without it: no glyph and no
// advance, whatever a face holds for it.

namespace vestrel::ui {

[[nodiscard]] bool draws_nothing(char32_t c);

}  // namespace vestrel::ui
