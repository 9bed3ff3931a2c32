/*
 * Tests the strict JSON parser and the record reader beneath the table layer. parse_json_strict
 * refuses a byte-order mark, a NUL byte anywhere, text after the value, form feed as white space,
 * duplicate keys at any depth, and nesting deeper than 64. read_record maps a parsed object or
 * array onto a list of MemberSpec entries, filling one Json pointer per spec. A LastKeyWins set of
 * JSON Pointer paths lets duplicate keys through only in the objects it names, with the later
 * value kept.
 */
#include "core/json/strict_json.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

// a is required, b may be missing only from objects, and c may be missing anywhere. So arrays of
// two or three elements read, while arrays of one or four do not.
constexpr MemberSpec kPair[] = {{"a"}, {"b", Absent::DefaultInObject}, {"c", Absent::Default}};

struct Case {
  std::string text;
  bool parses;
  bool reads;
  std::string error_part = "";
};

TEST(StrictJson, DocumentsAndRecords) {
  // Sixty-four brackets parse and then fail read_record on length, while sixty-five fail as
  // nesting. The 100000-deep case must get the same nesting refusal instead of being parsed.
  const std::vector<Case> cases = {
      {R"({"a":1,"b":2,"c":3})", true, true},
      {R"({"c":3,"a":1,"zz":{"x":[1,2]}})", true, true},
      {"  {\"a\":1}\r\n\t ", true, true},
      {R"({"b":2})", true, false, "missing field `a`"},
      {R"({})", true, false, "missing field `a`"},
      {R"({"a":1,"a":2})", false, false, "duplicate field `a`"},
      {R"({"a":1,"x":{"y":1,"y":2}})", false, false, "duplicate field `y`"},
      {"\xEF\xBB\xBF{\"a\":1}", false, false, "byte-order mark"},
      {R"({"a":1} x)", false, false},
      {R"({"a":1}{})", false, false},
      {"{\"a\":1}\f", false, false},
      {std::string("{\"a\":1}\0", 8), false, false, "NUL"},
      {std::string("{\"a\":1}\0 x", 10), false, false, "NUL"},
      {std::string("{\"a\":1}\n\0\0\0\0", 12), false, false, "NUL"},
      {std::string("{\"a\":1,\0\"b\":2}", 15), false, false},
      {std::string("{\"a\":\"x\0y\"}", 12), false, false},
      {std::string(64, '[') + std::string(64, ']'), true, false, "invalid length"},
      {std::string(65, '[') + std::string(65, ']'), false, false, "nesting"},
      {"{\"a\":" + std::string(100000, '[') + "1.5" + std::string(100000, ']') + "}", false, false, "nesting"},
      {R"([1,2,3])", true, true},
      {R"([1,2])", true, true},
      {R"([1])", true, false, "invalid length"},
      {R"([1,2,3,4])", true, false, "invalid length"},
      {R"("text")", true, false, "invalid type"},
      {R"(null)", true, false, "invalid type"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.text);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.text;
    if (!parsed) {
      EXPECT_NE(parsed.error().description.find(c.error_part), std::string::npos) << parsed.error().description;
      continue;
    }
    // Sized from kPair, so read_record has one pointer slot per spec, in spec order.
    std::array<const Json*, std::size(kPair)> members;
    auto record = read_record(*parsed, "struct Test", kPair, members);
    EXPECT_EQ(record.has_value(), c.reads) << c.text;
    if (!record) {
      EXPECT_NE(record.error().description.find(c.error_part), std::string::npos) << record.error().description;
    }
  }
}

// json_i64 accepts only integer literals in the signed 64-bit range. 1.0 and 1e2 fail although
// their values are whole numbers, and 9223372036854775808 fails one above the maximum. Every text
// parses first, so each refusal comes from json_i64 itself.
TEST(StrictJson, IntegersAreJsonIntegersWithinInt64) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},  {"-1", true},   {"9223372036854775807", true}, {"-9223372036854775808", true},
      {"1.0", false}, {"1e2", false}, {"18446744073709551615", false}, {"9223372036854775808", false},
      {"\"1\"", false}, {"null", false}, {"true", false},
  };
  for (const auto& [text, ok] : cases) {
    auto parsed = parse_json_strict(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(json_i64(*parsed, "v", "struct Test").has_value(), ok) << text;
  }
}

}  // namespace
}  // namespace vestrel

namespace vestrel {
namespace {

TEST(StrictJson, LastKeyWinsOnlyWhereAsked) {
  // The paths are JSON Pointers. "/3" is the fourth array element, and in the third path ~1 stands
  // for / and ~0 for ~, so it names the key a/b and then x~y.
  static constexpr std::string_view kMaps[] = {"/meta", "/3", "/a~1b/x~0y"};
  // Duplicates pass only in the object a path names exactly. They are refused in that object's
  // children, in the object at a different index, and for the named key itself, as with meta
  // appearing twice. Earlier array elements have no effect on "/3".
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {R"({"meta":{"k":"1","k":"2"}})", true},
      {R"([null,null,0,{"k":"1","k":"2"}])", true},
      {R"({"a/b":{"x~y":{"k":1,"k":2}}})", true},
      {R"({"meta":{"k":"1"},"meta":{}})", false},
      {R"({"meta":{"inner":{"k":1,"k":2}}})", false},
      {R"({"events":[{"k":1,"k":2}]})", false},
      {R"([null,null,{"k":1,"k":2},{}])", false},
      {R"([[1,2],null,0,{"k":"1","k":"2"}])", true},
      {R"({"other":{"k":"1","k":"2"}})", false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_strict(c.text, LastKeyWins{kMaps});
    EXPECT_EQ(parsed.has_value(), c.parses) << c.text;
  }
  // A different key j sits between the two k entries and the later k still wins. Without
  // LastKeyWins the same duplicate is refused.
  const auto parsed = parse_json_strict(R"({"meta":{"k":"1","j":"0","k":"2"}})", LastKeyWins{kMaps});
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["meta"]["k"], "2");
  EXPECT_FALSE(parse_json_strict(R"({"meta":{"k":"1","k":"2"}})"));
}

}  // namespace
}  // namespace vestrel
