/*
 * Tests parse_domains, which turns free text into lower-case host names stripped of scheme, user
 * part, numeric port, path, query, fragment and outer dots. Each name is kept once, in order of
 * first appearance. Every result is joined again with several separators and must parse back to
 * itself.
 */
#include "core/import/site_list.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

using Names = std::vector<std::string>;

// Puts separator between names, never before the first or after the last.
std::string joined(const Names& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
  return out;
}

TEST(ParseDomains, Cases) {
  const struct {
    const char* what;
    std::string text;
    Names expected;
  } cases[] = {
      {"full address", "https://User:Pw@Login.Example.COM:8443/path/x?q=1#frag", {"login.example.com"}},
      {"same host three ways", "example.com EXAMPLE.com example.com.", {"example.com"}},
      {"dots around", "..a.b.. ... .", {"a.b"}},
      {"colon and letters stays", "host:abc", {"host:abc"}},
      {"colon at the end", "host:", {"host"}},
      {"two at signs", "a@b@c.com", {"c.com"}},
      {"scheme twice", "http://https://x.com/y", {"https"}},
      {"separators", "a.com\nb.com\tc.com\u00A0d.com,e.com;f.com\u3000g.com\r\nh.com",
       {"a.com", "b.com", "c.com", "d.com", "e.com", "f.com", "g.com", "h.com"}},
      {"empty", "", {}},
      {"only separators", " ,;\n\t\u2028 ", {}},
      {"order of first appearance", "b.com a.com b.com", {"b.com", "a.com"}},
      {"full Unicode lower case", "\u00C9XEMPLE.fr \u0130stanbul.tr", {"\u00E9xemple.fr", "i\u0307stanbul.tr"}},
      {"query without path", "site.org?x=1", {"site.org"}},
      // A second pass must not change the result.
      {"port after port", "a:1:2", {"a"}},
      {"port before a dot", "host:1.", {"host"}},
      {"dot before a port", "host.:80", {"host"}},
      {"malformed UTF-8", "a\xFF.com", {"a\uFFFD.com"}},
  };
  for (const auto& c : cases) {
    const Names names = parse_domains(c.text);
    EXPECT_EQ(names, c.expected) << c.what;
    // Parsing must be a fixed point: the names, joined by any of these separators, give the same
    // names again.
    for (std::string_view separator : {" ", ",", ";", "\n", ", "}) {
      EXPECT_EQ(parse_domains(joined(names, separator)), names) << c.what << " parsed again";
    }
  }
}

}  // namespace
}  // namespace vestrel
