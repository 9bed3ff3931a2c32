/*
 * Tests quick_read_json, a fast JSON reader that may give up by returning no value but must never
 * read a text differently from nlohmann. Its second argument lists JSON pointers to the objects
 * where a repeated key is allowed and the last one wins. The tests cover texts it must read, texts
 * it must leave to the full reader, the pointer rule, and thousands of randomly edited documents.
 */
#include "core/json/quick_json_reader.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vestrel {
namespace {

// Same value and the same kinds all the way down (nlohmann's == calls 1 and 1u equal).
bool same_tree(const Json& a, const Json& b) {
  // Comparing types first keeps integer, unsigned and floating numbers apart even when their
  // values are equal.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects are walked in step, so keys must also match pairwise in iteration order. The
    // sizes are equal, so b's iterator cannot run past its end.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_tree(*ia, *ib)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_tree(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// The quick reader may give up on anything, but what it reads nlohmann must read to the same value.
::testing::AssertionResult agrees_with_nlohmann(const std::string& text, bool* read_quickly = nullptr) {
  const auto quick = quick_read_json(text, {});
  if (read_quickly) *read_quickly = quick.has_value();
  if (!quick) return ::testing::AssertionSuccess();
  // With exceptions off, a text nlohmann cannot parse comes back as a discarded value instead of
  // throwing.
  const Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (reference.is_discarded()) return ::testing::AssertionFailure() << "read text nlohmann refuses";
  if (!same_tree(*quick, reference)) {
    return ::testing::AssertionFailure() << "read " << quick->dump() << ", nlohmann " << reference.dump();
  }
  return ::testing::AssertionSuccess();
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(QuickJsonReader, ReadsWhatNlohmannReadsToTheSameValue) {
  // The numbers include the largest and smallest signed 64-bit values and the largest unsigned
  // one, which same_tree requires to keep their integer kinds.
  std::vector<std::string> texts = {
      R"({"a":1})", "[]", "{}", " [ 1 , -2 , 0 , -0 ]\r\n", R"("x")", "true", "false", "null",
      "9223372036854775807", "-9223372036854775808", "18446744073709551615", "0",
      R"("\"\\\/\b\f\n\r\t")", R"("\u0000")", R"("\u00e9\u20AC\u0041")", R"("\ud83d\ude00\uD83D\uDE00\udbff\udfff")",
      "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"", R"({"a":[{"b":{"c":[]}}],"z":null})",
      R"({"b":1,"a":2,"c":3,"ab":[true,false]})", R"({"a\u0062":1,"ab ":"x"})",
  };
  // A special character at every offset of a long run, so that the eight-byte scan meets it in
  // every position of a word.
  for (const std::string special : {"\\n", "\\u00e9", "\xC3\xA9", "\\\"", ""}) {
    // The run starts two bytes in, after the bracket and quote, so offsets 0 to 16 put the special
    // piece at each of the eight places in a word at least twice. The empty piece gives a plain
    // run.
    for (int offset = 0; offset < 17; ++offset) {
      texts.push_back("[\"" + std::string(offset, 'a') + special + std::string(20, 'b') + "\",1]");
    }
  }
  for (const auto& text : texts) {
    bool read_quickly = false;
    EXPECT_TRUE(agrees_with_nlohmann(text, &read_quickly)) << text;
    EXPECT_TRUE(read_quickly) << text;
  }
}

TEST(QuickJsonReader, GivesUpOnWhatItLeavesToTheFullReader) {
  // Left to nlohmann although valid: fractions and exponents, 2^64, one below the smallest signed
  // 64-bit value, a repeated key outside the given pointers, and nesting one level past
  // kQuickJsonMaxDepth.
  const std::string texts[] = {
      // read by nlohmann, but left to it here
      "1.5", "1e3", "-0.0", "18446744073709551616", "-9223372036854775809", R"({"a":1,"a":2})",
      repeated("[", kQuickJsonMaxDepth + 1) + repeated("]", kQuickJsonMaxDepth + 1),
      // refused by both
      "", " ", "01", "-", "+1", "1.", ".5", "tru", "nul", "truex", "[1,]", R"({"a":1,})", R"({"a" 1})", "[1 2]",
      "{'a':1}", "\"\x01\"", R"("\x")", R"("\u12")", R"("\u12G4")", R"("\ud800")", R"("\udbff")", R"("\udc00")",
      R"("\ud800\u0041")", R"("\ud800x")", "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
      "\"\xE2\x82\"", "\"\xFF\"", "\"abc", "[", "{", R"({"a":1}})", std::string("\0", 1), std::string("[1]\0", 4),
      "/*c*/1", "1 // c", "\v1", "\f1", "[1]\f", "\"" + std::string(20, 'a') + "\x1F" + "\"",
  };
  for (const auto& text : texts) {
    bool read_quickly = true;
    EXPECT_TRUE(agrees_with_nlohmann(text, &read_quickly)) << text;
    EXPECT_FALSE(read_quickly) << text;
  }
}

TEST(QuickJsonReader, LastKeyWinsOnlyAtTheGivenPointers) {
  // /m names the object under key m at the root, and /2 names the third element of a root array.
  static constexpr std::string_view kMaps[] = {"/m", "/2"};
  const auto map = quick_read_json(R"({"m":{"k":1,"j":0,"k":"2"},"n":[]})", kMaps);
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)["m"]["k"], "2");
  EXPECT_TRUE(quick_read_json(R"([0,[],{"k":1,"k":2}])", kMaps));
  // Here n is not listed. Below, a pointer covers only its own object and none nested under it,
  // and index 1 is not index 2.
  EXPECT_FALSE(quick_read_json(R"({"n":{"k":1,"k":2}})", kMaps));
  EXPECT_FALSE(quick_read_json(R"({"m":{"x":{"k":1,"k":2}}})", kMaps));
  EXPECT_FALSE(quick_read_json(R"([0,{"k":1,"k":2}])", kMaps));
}

// Seeded random edits of typical documents: whatever the quick reader reads, nlohmann reads alike.
TEST(QuickJsonReader, AgreesWithNlohmannOnEditedDocuments) {
  const std::string seeds[] = {
      R"({"client_id":"0f0e0d0c-0b0a-4908-8706-050403020100","created_at":"2024-05-01T10:00:00.123Z",)"
      R"("data":{"account_id":"00000000-0000-4000-8000-000000000001","digits":6,"domains":["example.com"],)"
      R"("issuer":"Caf\u00e9 \u20ac","label":"user@example.com","period":30,"secret":"JBSWY3DPEHPK3PXP"},)"
      R"("type":"account_added"})",
      R"({"alg":"xchacha20poly1305","ct":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=","nonce":"AAECAwQFBgc=","v":1})",
      "[\"\xC3\xA9\\n\\\"x\",-12,18446744073709551615,[{}],null,true]",
  };
  // The explicit lengths keep the NUL byte that starts the second part, where a plain C string
  // would end.
  const std::string interesting = std::string("\"\\{}[]:,01-.eu \n\t", 17) + std::string("\0\x1F\x7F\x80\xC3\xA9\xED\xF4\xFF", 9);
  // A fixed seed makes every run apply the same edits, so a failing text can be found again.
  std::mt19937 random(20240501);
  std::size_t read_quickly_count = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[random() % std::size(seeds)];
    const int edits = 1 + static_cast<int>(random() % 3);
    // Each round makes one to three edits: replace a byte, insert one, or erase up to three, with
    // erase stopping at the end of the text. The loop stops once the text is empty, because a
    // position is drawn modulo its size.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char byte = random() % 4 == 0 ? static_cast<char>(random()) : interesting[random() % interesting.size()];
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
        default: text.erase(at, 1 + random() % 3); break;
      }
    }
    bool read_quickly = false;
    // ASSERT stops at the first disagreement, so one failing text is printed rather than
    // thousands.
    ASSERT_TRUE(agrees_with_nlohmann(text, &read_quickly)) << text;
    read_quickly_count += read_quickly;
  }
  // Without this floor, the test would pass even if the reader gave up on everything.
  EXPECT_GT(read_quickly_count, 1000u);  // the edits leave many documents well-formed
}

}  // namespace
}  // namespace vestrel
