/*
 * Tests write_canonical_json: object keys sorted by byte value at each nesting level, arrays kept
 * in order, and the exact escaping of strings.
 */
#include "core/events/canonical_json.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

std::string canonical(const Json& value) {
  std::string out;
  write_canonical_json(value, out);
  return out;
}

TEST(CanonicalJson, OrderingAndEscapes) {
  Json object = Json::object();
  object["b"] = 1;
  object["a"] = 2;
  object["ab"] = 3;
  EXPECT_EQ(canonical(object), R"({"a":2,"ab":3,"b":1})");

  Json nested = Json::array({Json::object({{"z", nullptr}, {"y", false}}), -7, "x"});
  EXPECT_EQ(canonical(nested), R"([{"y":false,"z":null},-7,"x"])");
  EXPECT_EQ(canonical(Json::object()), "{}");

  // Keys compare as bytes: "Z" < "a" < "é" (0xC3 ...).
  Json keys = Json::object({{"\xc3\xa9", 1}, {"a", 2}, {"Z", 3}});
  EXPECT_EQ(canonical(keys), "{\"Z\":3,\"a\":2,\"\xc3\xa9\":1}");

  EXPECT_EQ(canonical(Json("tab\there\nnl\x1f/\xc3\xa9\x7f\"\\\b\f\r\x01")),
            "\"tab\\there\\nnl\\u001f/\xc3\xa9\x7f\\\"\\\\\\b\\f\\r\\u0001\"");
}

}  // namespace
}  // namespace vestrel
