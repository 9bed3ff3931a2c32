/*
 * Tests VaultFile, which holds one Data value behind lock() and keeps it as vault.json in a
 * folder. load reads the file when it exists and gives an error instead of a VaultFile when the
 * text breaks the strict rules (Kind::Parse) or the file cannot be read (Kind::Read); it leaves
 * the file untouched in every case shown. commit, commit_seq_edit and commit_appended write
 * through vault.tmp and change the held Data only after the write succeeded. Rows read from disk
 * keep their text for the next save, and any change to a row's values must drop that text. Wrapped
 * vault keys are cached as compact JSON in the meta map.
 */
#include "core/store/vault_file.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::read_file_text;
using test_support::TempDir;
using test_support::write_file_text;

// Fixed lower-case ids, so expected texts can be built by concatenation. kOwner is also assigned
// to row ids where a test needs an id that differs from the row's own.
constexpr const char* kOwner = "0b7c6a1e-3f1d-4c55-9a0e-2d4b7f8e9a10";
constexpr const char* kClient = "5f0e8d2c-1b3a-4e6f-8c9d-0a1b2c3d4e5f";
constexpr const char* kEvent = "018f2e3a-7b4c-7d5e-8f60-718293a4b5c6";

// A compact file as the program writes it: lower-case ids, one synced and one pending row.
std::string compact_file() {
  // The member order (owner_user_id, client_id, head_seq, meta, events) and the row order
  // (event_id, client_id, blob, seq, local_order) are what to_json writes, as the round-trip test
  // asserts. One meta value is itself escaped JSON, and the second row is pending, with seq null
  // and an empty blob.
  return std::string(R"({"owner_user_id":")") + kOwner + R"(","client_id":")" + kClient +
         R"(","head_seq":7,"meta":{"a\"b":"x\\y","wrapped_vault_keys":"{\"k\":1}"},"events":[{"event_id":")" +
         kEvent + R"(","client_id":")" + kClient + R"(","blob":"eyJhbGciOiJ4In0=","seq":7,"local_order":1},)" +
         R"({"event_id":"018f2e3a-7b4c-7d5e-8f60-718293a4b5c7","client_id":")" + kClient +
         R"(","blob":"","seq":null,"local_order":2}]})";
}

// Builds a row with fixed ids and a one-byte blob. members is placed right after blob, so callers
// start it with a comma, or pass an empty string to leave out seq and local_order.
std::string row_object(std::string_view members) {
  return std::string(R"({"event_id":")") + kEvent + R"(","client_id":")" + kClient + R"(","blob":"AA==")" +
         std::string(members) + "}";
}

// A missing file is not an error: load gives empty Data and creates nothing. The first commit then
// writes every member, with null ids, an empty meta and no events, and leaves no vault.tmp behind.
TEST(VaultFile, MissingFileLoadsEmptyAndTheFirstSaveCreatesIt) {
  TempDir dir;
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->lock().data(), Data{});
  EXPECT_EQ((*file)->path(), dir / "vault.json");
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.json"));

  Data next;
  next.head_seq = 3;
  ASSERT_TRUE((*file)->lock().commit(next));
  EXPECT_EQ(read_file_text(dir / "vault.json"),
            R"({"owner_user_id":null,"client_id":null,"head_seq":3,"meta":{},"events":[]})");
  EXPECT_FALSE(std::filesystem::exists(dir / "vault.tmp"));
  EXPECT_EQ((*file)->lock().data(), next);
}

// to_json of the loaded Data equals the input exactly, so for compact input a load followed by a
// save changes no byte.
TEST(VaultFile, CompactFileRoundTripsByteForByte) {
  TempDir dir;
  write_file_text(dir / "vault.json", compact_file());
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file) << file.error().description;
  const Data& data = (*file)->lock().data();
  EXPECT_EQ(data.owner_user_id, Uuid::parse(kOwner));
  EXPECT_EQ(data.head_seq, 7);
  ASSERT_EQ(data.events.size(), 2u);
  EXPECT_EQ(data.events[0].seq, 7);
  EXPECT_EQ(data.events[1].seq, std::nullopt);
  EXPECT_EQ(data.meta.at("a\"b"), "x\\y");
  EXPECT_EQ(data.to_json(), compact_file());
}

struct LoadCase {
  const char* what;
  std::string text;
  bool loads;
};

// The top-level array form loads with zero, three or five elements but not six. A row array needs
// exactly five elements, while a row object may omit seq. Duplicate keys pass only inside meta. A
// NUL byte even after the value, a byte-order mark, Base64 with short padding, a fractional seq
// and a number beyond int64 are all refused.
TEST(VaultFile, HandWrittenVariants) {
  const std::string ok_row = row_object(R"(,"local_order":1)");
  const std::vector<LoadCase> cases = {
      {"empty object", "{}", true},
      {"trailing line feed", "{}\n", true},
      {"white space around", " \t\r\n{} \r\n", true},
      {"three-element array", "[null,null,5]", true},
      {"empty array", "[]", true},
      {"five-element array", R"([null,null,0,{},[]])", true},
      {"unknown members", R"({"x":{"y":[1]},"head_seq":1,"events":[)" + row_object(R"(,"local_order":1,"z":0)") + "]}",
       true},
      {"seq missing", R"({"events":[)" + ok_row + "]}", true},
      {"seq null", R"({"events":[)" + row_object(R"(,"seq":null,"local_order":1)") + "]}", true},
      {"row as array of five", std::string(R"({"events":[[")") + kEvent + R"(",")" + kClient + R"(","",null,3]]})", true},
      {"upper-case and braced ids", std::string(R"({"owner_user_id":"{0B7C6A1E-3F1D-4C55-9A0E-2D4B7F8E9A10}"})"), true},
      {"meta key twice keeps the last", R"({"meta":{"k":"1","k":"2"}})", true},
      {"meta key twice, array form", R"([null,null,0,{"k":"1","k":"2"}])", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"trailing text", "{} x", false},
      {"NUL then text", std::string("{\"head_seq\":5}\0x", 16), false},
      {"zero-filled tail", std::string(R"({"events":[)") + ok_row + "]}" + std::string(4096, '\0'), false},
      {"NUL inside the events", std::string(R"({"events":[)") + ok_row + std::string(1, '\0') + "]}", false},
      {"two values", "{}{}", false},
      {"repeated member", R"({"head_seq":1,"head_seq":1})", false},
      {"meta twice", R"({"meta":{},"meta":{}})", false},
      {"meta value a number", R"({"meta":{"k":1}})", false},
      {"meta null", R"({"meta":null})", false},
      {"six-element array", R"([null,null,0,{},[],null])", false},
      {"row as array of four", std::string(R"({"events":[[")") + kEvent + R"(",")" + kClient + R"(","",3]]})", false},
      {"row as array of six", std::string(R"({"events":[[")") + kEvent + R"(",")" + kClient + R"(","",null,3,0]]})",
       false},
      {"seq twice", R"({"events":[)" + row_object(R"(,"seq":1,"seq":1,"local_order":1)") + "]}", false},
      {"local_order missing", R"({"events":[)" + row_object("") + "]}", false},
      {"seq a fraction", R"({"events":[)" + row_object(R"(,"seq":1.0,"local_order":1)") + "]}", false},
      {"blob not strict Base64", std::string(R"({"events":[[")") + kEvent + R"(",")" + kClient + R"(","AA=",null,3]]})",
       false},
      {"bad id", R"({"client_id":"not-a-uuid"})", false},
      {"head_seq beyond int64", R"({"head_seq":9223372036854775808})", false},
      {"not an object or array", R"("vault")", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file_text(dir / "vault.json", c.text);
    const auto file = VaultFile::load(dir.path());
    EXPECT_EQ(file.has_value(), c.loads) << c.what;
    if (!file) {
      // Every refused text is reported as Kind::Parse, which keeps it apart from the read failure
      // tested below.
      EXPECT_EQ(file.error().kind, VaultLoadError::Kind::Parse) << c.what;
    }
    // This is checked for accepted texts too: load never rewrites or normalizes the file, even
    // after accepting a loose form.
    EXPECT_EQ(read_file_text(dir / "vault.json"), c.text) << c.what << ": the file is left as it is";
  }
}

TEST(VaultFile, ReadValuesOfTheVariants) {
  // On failure the EXPECT records it and empty Data is returned, so the checks that follow fail
  // with a message instead of reading a missing value.
  const auto read = [](std::string_view text) {
    auto data = Data::read_json_text(text);
    EXPECT_TRUE(data) << text;
    return data.value_or(Data{});
  };
  // In the array form the third element is head_seq.
  EXPECT_EQ(read("[null,null,5]").head_seq, 5);
  EXPECT_EQ(read(R"({"meta":{"k":"1","k":"2"}})").meta.at("k"), "2");
  // Braced, upper-case ids read to the same Uuid as the lower-case form.
  EXPECT_EQ(read(R"({"owner_user_id":"{0B7C6A1E-3F1D-4C55-9A0E-2D4B7F8E9A10}"})").owner_user_id, Uuid::parse(kOwner));
  const Data pending = read(R"({"events":[)" + row_object(R"(,"local_order":4)") + "]}");
  ASSERT_EQ(pending.events.size(), 1u);
  // A row object without seq reads as a row with no seq, the same as seq null.
  EXPECT_FALSE(pending.events[0].seq);
  EXPECT_EQ(pending.events[0].local_order, 4);
  // Unknown members are not written back.
  EXPECT_EQ(read(R"({"x":1,"head_seq":2})").to_json(),
            R"({"owner_user_id":null,"client_id":null,"head_seq":2,"meta":{},"events":[]})");
}

TEST(VaultFile, AReadErrorFailsTheLoad) {
  TempDir dir;
  // A folder at vault.json cannot be read as a file, and load reports that as Kind::Read.
  std::filesystem::create_directories(dir / "vault.json");
  const auto file = VaultFile::load(dir.path());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, VaultLoadError::Kind::Read);
}

TEST(VaultFile, AFailedSaveChangesNeitherTheFileNorTheHeldData) {
  TempDir dir;
  write_file_text(dir / "plain-file", "");
  // The parent path is a plain file, so the commit cannot write. The held Data stays empty, which
  // shows the commit does not update it before writing.
  VaultFile unwritable(dir / "plain-file" / "vault.json");
  Data next;
  next.head_seq = 9;
  EXPECT_FALSE(unwritable.lock().commit(next));
  EXPECT_EQ(unwritable.lock().data(), Data{});

  write_file_text(dir / "vault.json", compact_file());
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file);
  const Data before = (*file)->lock().data();
  // A folder at vault.tmp blocks the temporary write for a file that did load, and neither the
  // held Data nor vault.json changes.
  std::filesystem::create_directories(dir / "vault.tmp");  // the tmp name is taken by a folder
  Data changed = before;
  changed.head_seq = 8;
  EXPECT_FALSE((*file)->lock().commit(changed));
  EXPECT_EQ((*file)->lock().data(), before);
  EXPECT_EQ(read_file_text(dir / "vault.json"), compact_file());
}

// The held Data, the file and a save that fails, for the commits that change the held Data in
// place instead of copying it.
TEST(VaultFile, InPlaceCommitsThatFailLeaveTheHeldDataAndTheFile) {
  TempDir dir;
  write_file_text(dir / "vault.json", compact_file());
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file);
  const Data before = (*file)->lock().data();
  const Row extra{*Uuid::parse("018f2e3a-7b4c-7d5e-8f60-718293a4b5c8"), *Uuid::parse(kClient), {1, 2}, 9, 3};
  // The edit touches an existing row's seq, the row list and a top-level field, so a rollback has
  // to restore all three.
  const auto edit = [&](Data& data) {
    data.events[1].seq = 8;
    data.events.push_back(extra);
    data.head_seq = 9;
  };
  // The edit returns false after it has already changed the Data, so the outcome is Refused and
  // those changes must be undone.
  const auto refused = (*file)->lock().commit_seq_edit([&](Data& data) {
    edit(data);
    return false;
  });
  EXPECT_EQ(refused, VaultFile::Lock::EditOutcome::Refused);
  EXPECT_EQ((*file)->lock().data(), before);

  std::filesystem::create_directories(dir / "vault.tmp");  // every save now fails
  // With every save failing, the accepted edit is rolled back and reports SaveFailed.
  // commit_appended then returns false and leaves the held Data as well.
  const auto unsaved = (*file)->lock().commit_seq_edit([&](Data& data) {
    edit(data);
    return true;
  });
  EXPECT_EQ(unsaved, VaultFile::Lock::EditOutcome::SaveFailed);
  EXPECT_EQ((*file)->lock().data(), before);
  EXPECT_FALSE((*file)->lock().commit_appended({extra}));
  EXPECT_EQ((*file)->lock().data(), before);
  EXPECT_EQ(read_file_text(dir / "vault.json"), compact_file());

  std::filesystem::remove(dir / "vault.tmp");
  // Once the blocking folder is removed, the same edit is saved. Both the held Data and the file
  // match the edit applied to a copy of the earlier Data.
  const auto saved = (*file)->lock().commit_seq_edit([&](Data& data) {
    edit(data);
    return true;
  });
  EXPECT_EQ(saved, VaultFile::Lock::EditOutcome::Saved);
  Data expected = before;
  edit(expected);
  EXPECT_EQ((*file)->lock().data(), expected);
  EXPECT_EQ(read_file_text(dir / "vault.json"), expected.to_json());
}

// Rows read from the file keep their text for the next save; any change of a row's values must
// write the row anew, and rows written in any other form than the compact one are written
// compact.
TEST(VaultFile, KeptRowTextsFollowEveryChangeOfARow) {
  // Clearing kept_text on every row forces to_json to format each row from its values, so any
  // stale kept text shows up as a difference.
  const auto fresh_text = [](const Data& data) {
    Data fresh = data;
    for (Row& row : fresh.events) row.kept_text = {};
    return fresh.to_json();
  };
  // The cases cover every row field, a blob byte changed without changing its size, and swaps that
  // keep the same values but move them between rows.
  const struct {
    const char* what;
    std::function<void(Data&)> change;
  } cases[] = {
      {"nothing", [](Data&) {}},
      {"seq set", [](Data& d) { d.events[1].seq = 8; }},
      {"seq cleared", [](Data& d) { d.events[0].seq.reset(); }},
      {"local order", [](Data& d) { d.events[0].local_order = 5; }},
      {"event id", [](Data& d) { d.events[0].event_id = *Uuid::parse(kOwner); }},
      {"client id", [](Data& d) { d.events[1].client_id = *Uuid::parse(kOwner); }},
      {"blob byte changed in place", [](Data& d) { d.events[0].blob[3] ^= 0x01; }},
      {"blob grown", [](Data& d) { d.events[1].blob.push_back(0); }},
      {"blobs swapped", [](Data& d) { std::swap(d.events[0].blob, d.events[1].blob); }},
      {"rows swapped", [](Data& d) { std::swap(d.events[0], d.events[1]); }},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_file_text(dir / "vault.json", compact_file());
    auto file = VaultFile::load(dir.path());
    ASSERT_TRUE(file);
    Data next = (*file)->lock().data();
    c.change(next);
    // to_json must notice the change before any commit. The saved file is checked next, then the
    // same change applied to the Data whose row texts that save kept.
    EXPECT_EQ(next.to_json(), fresh_text(next)) << c.what;
    ASSERT_TRUE((*file)->lock().commit(next)) << c.what;
    EXPECT_EQ(read_file_text(dir / "vault.json"), fresh_text(next)) << c.what;
    // And again from the texts that save kept.
    Data again = (*file)->lock().data();
    c.change(again);
    EXPECT_EQ(again.to_json(), fresh_text(again)) << c.what;
  }
  // The rows are loose in three ways: an upper-case event id with seq -0, seq written after
  // local_order, and a space after a comma. All three load, but the save must write each one in
  // compact form, and the first comes out with a lower-case id and seq 0.
  const std::string loose =
      std::string(R"({"events":[{"event_id":"018F2E3A-7B4C-7D5E-8F60-718293A4B5C6","client_id":")") + kClient +
      R"(","blob":"AA==","seq":-0,"local_order":1}, {"event_id":")" + kEvent + R"(","client_id":")" + kClient +
      R"(","blob":"AA==","local_order":2,"seq":null}, {"event_id":")" + kEvent + R"(", "client_id":")" + kClient +
      R"(","blob":"AA==","seq":null,"local_order":3}]})";
  write_file_text(dir / "vault.json", loose);
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file);
  const Data loaded = (*file)->lock().data();
  ASSERT_TRUE((*file)->lock().commit(loaded));
  EXPECT_EQ(read_file_text(dir / "vault.json"), fresh_text(loaded));
  EXPECT_NE(fresh_text(loaded).find(R"({"event_id":")" + std::string(kEvent) + R"(","client_id":")" + kClient +
                                    R"(","blob":"AA==","seq":0,"local_order":1})"),
            std::string::npos);
}

TEST(VaultFile, WithoutAPathNothingIsWritten) {
  // A default-constructed VaultFile has no path, so commit succeeds and changes only the held
  // Data.
  VaultFile memory_only;
  Data next;
  next.head_seq = 1;
  EXPECT_TRUE(memory_only.lock().commit(next));
  EXPECT_EQ(memory_only.lock().data().head_seq, 1);
}

WrappedVaultKeys sample_keys() {
  WrappedVaultKeys keys;
  // Each sealed part uses its own fill byte, so a mix-up between the fields breaks equality.
  keys.wrapped_by_password = SealedBlob{"xchacha20poly1305", std::vector<std::uint8_t>(48, 1),
                                        std::vector<std::uint8_t>(24, 2), 1};
  keys.password_kdf = KdfParams{"argon2id13", std::vector<std::uint8_t>(16, 3), 3, 67108864};
  keys.wrapped_by_recovery = SealedBlob{"xchacha20poly1305", std::vector<std::uint8_t>(48, 4),
                                        std::vector<std::uint8_t>(24, 5), 1};
  return keys;
}

TEST(VaultFile, CachesTheWrappedKeys) {
  TempDir dir;
  auto file = VaultFile::load(dir.path());
  ASSERT_TRUE(file);
  // With nothing cached in meta, no keys come back.
  EXPECT_FALSE((*file)->load_wrapped_vault_keys());
  (*file)->save_wrapped_vault_keys(sample_keys());
  EXPECT_EQ((*file)->load_wrapped_vault_keys(), sample_keys());

  auto reloaded = VaultFile::load(dir.path());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)->load_wrapped_vault_keys(), sample_keys());
  // The cached text has no spaces and keeps wrapped_by_password, password_kdf and
  // wrapped_by_recovery in that order. It reached the fresh load through vault.json.
  const std::string cached = (*reloaded)->lock().data().meta.at("wrapped_vault_keys");
  EXPECT_EQ(cached.find(' '), std::string::npos);
  EXPECT_LT(cached.find("\"wrapped_by_password\""), cached.find("\"password_kdf\""));
  EXPECT_LT(cached.find("\"password_kdf\""), cached.find("\"wrapped_by_recovery\""));
}

TEST(VaultFile, CachedKeysThatDoNotReadAreNone) {
  std::string text;
  WrappedVaultKeys::write_json(sample_keys(), text);
  const auto without_kdf = [&] {
    auto json = Json::parse(text);
    json.erase("password_kdf");
    return json.dump();
  }();
  // The cached text must be one whole strict value. Text after it, NUL bytes even with nothing
  // after them, a missing password_kdf and non-JSON text all give no keys, while a trailing
  // newline is accepted.
  for (const std::string& cached : {text + " x", text + std::string(1, '\0') + "x", text + std::string(4, '\0'), without_kdf,
                                    std::string("not json")}) {
    Data data;
    data.meta["wrapped_vault_keys"] = cached;
    // Built with no path and the given Data, the file is held in memory only.
    VaultFile file(std::nullopt, data);
    EXPECT_FALSE(file.load_wrapped_vault_keys()) << cached;
  }
  Data data;
  data.meta["wrapped_vault_keys"] = text + "\n";
  EXPECT_TRUE(VaultFile(std::nullopt, data).load_wrapped_vault_keys());
}

TEST(VaultFile, AFailedCacheKeepsTheEarlierMeta) {
  TempDir dir;
  write_file_text(dir / "plain-file", "");
  Data data;
  data.meta["other"] = "kept";
  // The parent path is a plain file, so the save behind save_wrapped_vault_keys fails and meta
  // must keep only its earlier entry.
  VaultFile file(dir / "plain-file" / "vault.json", data);
  file.save_wrapped_vault_keys(sample_keys());
  EXPECT_EQ(file.lock().data(), data);
}

}  // namespace
}  // namespace vestrel
