#pragma once
// Text the program did not choose (a file name another user made, a path from the environment
// or the command line), made safe to print on a terminal.
#include <string>
#include <string_view>

namespace vestrel {

// The text between double quotes, each byte that could act on a terminal or hide what follows
// shown as a visible escape: C0 controls and DEL as "\n", "\r", "\t" or "\xHH", C1 controls
// (U+0080..U+009F) as "\u0085", and a byte that is not part of well-formed UTF-8 as "\xHH". A
// double quote and a backslash are escaped too, so the quoted form reads back unambiguously;
// every other character stands as it is.
std::string shown_text(std::string_view raw);

}  // namespace vestrel
