#pragma once
// The "Sites" field of the add and edit sheets: free text naming the web sites of an account.
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

// The host names in `text`, in order of first appearance, each in lower case and without
// scheme, user, port, path, query, fragment or outer dots, no two alike. Pieces are separated
// by Unicode white space, "," and ";". Parsing the result again, joined by any separator,
// gives the same list. Never fails; text without names gives the empty list.
std::vector<std::string> parse_domains(std::string_view text);

}  // namespace vestrel
