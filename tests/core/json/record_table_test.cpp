/*
 * Checks the field-table JSON layer on one three-member record. read_table turns a strictly parsed
 * document, in object or array form, into a Sample, or into a JsonError whose description names
 * the fault. write_table_object writes a Sample back in table order, either compact or one member
 * per line. The single-pass readers quick_read_object and exact_read_object read straight from a
 * JsonCursor and must give either the strict reader's value or nothing. Each reading test runs
 * parse_json_strict first, so parse errors and table errors are checked through the same error
 * type.
 */
#include "core/json/record_table.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vestrel {
namespace {

// Each member has its own Absent rule: name must be present, on may be left out only in object
// form, and note may be left out in either form, in which case it keeps "none". The defaulted
// operator== lets the tests compare whole records.
struct Sample {
  std::string name;
  bool on = false;
  std::string note = "none";

  bool operator==(const Sample&) const = default;
};

// Table order is both the array order and the write order. The defaulted note sits last, so a
// two-element array still reads. One element is refused even though on has DefaultInObject,
// because that rule does not apply to arrays.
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
    // A parse failure is wrapped in the same expected type, so both kinds of failure go through
    // one check below.
    std::expected<Sample, JsonError> read = parsed ? read_table<Sample>(*parsed, "struct Sample", kSampleFields)
                                                   : std::expected<Sample, JsonError>(std::unexpected(parsed.error()));
    // ASSERT ends the loop at the first mismatch, because the dereferences below would be invalid
    // if only one side held a value.
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.read) << c.text;
    } else {
      // Only a part of the description is matched, so the wording around the field name or reason
      // may change without breaking the test.
      EXPECT_NE(read.error().description.find(c.error_part), std::string::npos) << c.text << ": " << read.error().description;
    }
  }
}

TEST(RecordTable, WritesEveryMemberInTableOrderAndReadsItBack) {
  // The name holds a quote and a newline, so the expected texts also fix the escaping: both
  // layouts write backslash-quote and backslash-n.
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
    // Reading the output back shows that whatever either layout writes passes the strict parser
    // and the table reader and gives the same Sample.
    auto parsed = parse_json_strict(out);
    ASSERT_TRUE(parsed) << out;
    auto read = read_table<Sample>(*parsed, "struct Sample", kSampleFields);
    ASSERT_TRUE(read) << out;
    EXPECT_EQ(*read, sample);
  }
}


TEST(RecordTable, SinglePassReaderReadsWhatTheStrictReaderReadsOrGivesUp) {
  struct QuickCase {
    std::string text;
    bool read;        // the single-pass reader gives a value (then the strict reader's)
    bool exact;       // the text is exactly what the compact writer writes
  };
  const std::vector<QuickCase> cases = {
      {R"({"name":"a","on":true,"note":"n"})", true, true},
      {R"( {"note":"n" , "name":"a\u0041"} )", true, false},  // any order, white space, escapes
      {R"({"name":"a","note":"n","on":true})", true, false},    // not in table order
      {R"({"name":"a","extra":1})", false, false},              // an unknown member is the strict reader's
      {R"({"name":"a","name":"b"})", false, false},             // so is a repeated one
      {R"({"on":true})", false, false},                         // and a missing required one
      {R"(["a",true,"n"])", false, false},                      // and the array form
      {R"({"name":"a","on":"yes"})", false, false},
  };
  for (const auto& c : cases) {
    Sample quick;
    JsonCursor cursor(c.text);
    cursor.skip_space();
    // The member read and cursor.finish() must both succeed, so text after the object makes the
    // read fail. The leading skip_space and finish together let the blanks around the second case
    // through.
    const bool read = quick_read_object<kSampleFields>(cursor, quick) && cursor.finish();
    EXPECT_EQ(read, c.read) << c.text;
    if (read) {
      // The strict reader is consulted only when the quick reader gave a value. A false from the
      // quick reader means it gave up, not that the text is invalid, as the unknown-member case
      // shows.
      auto parsed = parse_json_strict(c.text);
      ASSERT_TRUE(parsed) << c.text;
      auto strict = read_table<Sample>(*parsed, "struct Sample", kSampleFields);
      ASSERT_TRUE(strict) << c.text;
      EXPECT_EQ(quick, *strict) << c.text;
    }
    Sample exact;
    JsonCursor exact_cursor(c.text);
    // exact_read_object is paired with at_end instead of finish. Only the compact writer's exact
    // bytes pass: reordered members, white space or escapes all give false.
    EXPECT_EQ(exact_read_object<kSampleFields>(exact_cursor, exact) && exact_cursor.at_end(), c.exact) << c.text;
  }

  // The compact writer writes what the runtime-table writer writes.
  const Sample sample{"x\ty", true, "n"};
  std::string compact;
  // The compile-time compact writer and the runtime writer called without a layout must produce
  // the same bytes, including the escape for the tab.
  write_compact_object<kSampleFields>(compact, sample);
  std::string expected;
  write_table_object(expected, sample, kSampleFields);
  EXPECT_EQ(compact, expected);
}

}  // namespace
}  // namespace vestrel
