#include "core/json/record_table.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vestrel {
namespace {

struct Sample {
  std::string name;
  bool on = false;
  std::string note = "none";

  bool operator==(const Sample&) const = default;
};

constexpr std::array<Field<Sample>, 3> kSampleFields = {
    string_field<&Sample::name>("name"), bool_field<&Sample::on>("on", Absent::DefaultInObject),
    string_field<&Sample::note>("note", Absent::Default)};

struct ReadCase {
  std::string text;
  std::optional<Sample> read;  // nullopt: refused
  std::string error_part = "";
};

TEST(RecordTable, ReadsBothFormsWithTheStrictRules) {
  const std::vector<ReadCase> cases = {
      {R"({"name":"a","on":true,"note":"n"})", Sample{"a", true, "n"}},
      {R"({"note":"n","extra":[1,{"x":2}],"name":"a"})", Sample{"a", false, "n"}},  // any order, unknown skipped
      {R"({"name":"a"})", Sample{"a", false, "none"}},                             // defaults kept
      {R"(["a",true,"n"])", Sample{"a", true, "n"}},
      {R"(["a",true])", Sample{"a", true, "none"}},  // only the tail's defaulted member may be left out
      {R"(["a"])", std::nullopt, "invalid length"},
      {R"(["a",true,"n","x"])", std::nullopt, "invalid length"},
      {R"({"on":true})", std::nullopt, "missing field `name`"},
      {R"({"name":"a","name":"b"})", std::nullopt, "duplicate field `name`"},
      {R"({"name":1})", std::nullopt, "name"},
      {R"({"name":"a","on":"yes"})", std::nullopt, "on"},
      {R"("a")", std::nullopt, "invalid type"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.text);
    std::expected<Sample, JsonError> read = parsed ? read_table<Sample>(*parsed, "struct Sample", kSampleFields)
                                                   : std::expected<Sample, JsonError>(std::unexpected(parsed.error()));
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.read) << c.text;
    } else {
      EXPECT_NE(read.error().description.find(c.error_part), std::string::npos) << c.text << ": " << read.error().description;
    }
  }
}

TEST(RecordTable, WritesEveryMemberInTableOrderAndReadsItBack) {
  const Sample sample{"a \"quoted\"\n", true, "n"};
  struct WriteCase {
    ObjectLayout layout;
    std::string text;
  };
  const std::vector<WriteCase> cases = {
      {ObjectLayout::Compact, R"({"name":"a \"quoted\"\n","on":true,"note":"n"})"},
      {ObjectLayout::Lines, "{\n  \"name\": \"a \\\"quoted\\\"\\n\",\n  \"on\": true,\n  \"note\": \"n\"\n}"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_table_object(out, sample, kSampleFields, c.layout);
    EXPECT_EQ(out, c.text);
    auto parsed = parse_json_strict(out);
    ASSERT_TRUE(parsed) << out;
    auto read = read_table<Sample>(*parsed, "struct Sample", kSampleFields);
    ASSERT_TRUE(read) << out;
    EXPECT_EQ(*read, sample);
  }
}

}  // namespace
}  // namespace vestrel
