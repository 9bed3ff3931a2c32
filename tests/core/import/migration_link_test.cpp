#include "core/import/migration_link.hpp"

#include <gtest/gtest.h>

#include "support/import_fixtures/proto_writer.hpp"

namespace vestrel {
namespace {

using test_support::encode_batch;
using test_support::encode_entry;
using test_support::ExportEntry;
using test_support::migration_link;
using test_support::ProtoWriter;

// The ten secret bytes of hello_entry: "Hello!" and four raw bytes that are not text.
const SecretBytes kHello = {'H', 'e', 'l', 'l', 'o', '!', 0xDE, 0xAD, 0xBE, 0xEF};

ExportEntry hello_entry() { return {"Hello!\xDE\xAD\xBE\xEF", "Example:alice@example.com", "Example", 1, 1, 2}; }

// Batch size 1 and index 0 by default. Passing nullopt leaves that field out of the batch.
std::string batch_link(const std::vector<ExportEntry>& entries, std::optional<std::uint64_t> size = 1,
                       std::optional<std::uint64_t> index = 0) {
  return migration_link(encode_batch(entries, size, index));
}

// A one-account export written out byte by byte: the entry (secret, name, issuer, algorithm 1, digits
// 1, type 2), then version 1, batch size 1, batch index 0 and a batch id.
TEST(MigrationLink, KnownSingleEntryExport) {
  const auto part = read_migration_link(
      "otpauth-migration://offline?data=CjYKCkhlbGxvId6tvu8SGUV4YW1wbGU6YWxpY2VAZXhhbXBsZS5jb20aB0V4YW1wbGUgASgBMAIQ"
      "ARgBIAAolZrvOg%3D%3D");
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->batch_size, 1u);
  EXPECT_EQ(part->batch_index, 0u);
  EXPECT_EQ(part->skipped, 0u);
  ASSERT_EQ(part->drafts.size(), 1u);
  const AccountDraft& draft = part->drafts[0];
  EXPECT_EQ(draft.issuer, "Example");
  EXPECT_EQ(draft.label, "alice@example.com");
  EXPECT_EQ(draft.secret, kHello);
  // Digits code 1 in hello_entry reads as 6 digits, and algorithm code 1 reads as SHA-1.
  EXPECT_EQ(draft.digits, 6u);
  EXPECT_EQ(draft.period, 30u);
  EXPECT_EQ(draft.algorithm, OtpAlgorithm::Sha1);
  EXPECT_TRUE(draft.domains.empty());
}

TEST(MigrationLink, FrameAndHost) {
  // Everything after the host, starting at "?data=", so any host can be put in front of it.
  const std::string query = batch_link({hello_entry()}).substr(std::string("otpauth-migration://offline").size());
  // The host is matched without regard to case, and trailing slashes are allowed.
  for (const std::string host : {"offline", "OFFLINE", "Offline/", "offline///"}) {
    EXPECT_TRUE(read_migration_link("otpauth-migration://" + host + query).has_value()) << host;
  }
  EXPECT_TRUE(read_migration_link("OTPAUTH-MIGRATION://offline" + query).has_value());
  // These are a longer host, a path after the host, no host, a missing or partial "//", another
  // scheme and no colon at all. None of them counts as a migration link.
  for (const std::string& link : {"otpauth-migration://offlinex" + query, "otpauth-migration://offline/x" + query,
                                 "otpauth-migration://" + query, "otpauth-migration:offline" + query,
                                 "otpauth-migration:/offline" + query, "otpauth://offline" + query,
                                 std::string("otpauth-migration")}) {
    EXPECT_EQ(read_migration_link(link).error(), ScanTextError::NotTwoFactor) << link;
  }
}

TEST(MigrationLink, DataParameter) {
  const std::string payload = encode_batch({hello_entry()});
  const std::string link = migration_link(payload);
  // The parameter value exactly as migration_link wrote it, percent escapes included.
  const std::string value = link.substr(link.find("data=") + 5);
  // "data" is found among other pieces and the first one wins.
  for (const std::string& query : {"?a=1&data=" + value, "?data=" + value + "&data=x", "?x&=&data=" + value}) {
    EXPECT_TRUE(read_migration_link("otpauth-migration://offline" + query).has_value()) << query;
  }
  // The query keeps a "#" and what follows it, which then spoils the Base64.
  EXPECT_EQ(read_migration_link(link + "#x").error(), ScanTextError::UnreadableExport);
  // The parameter name is matched exactly, case-sensitively and without percent-decoding, so
  // "DATA" and "%64ata" do not count. A missing, empty or undecodable value fails too.
  for (const std::string& query : {std::string(), std::string("?"), "?DATA=" + value, "?%64ata=" + value,
                                   std::string("?data"), std::string("?data="), std::string("?data=%"),
                                   "?x=" + value}) {
    EXPECT_EQ(read_migration_link("otpauth-migration://offline" + query).error(), ScanTextError::UnreadableExport)
        << query;
  }
}

TEST(MigrationLink, Base64Forms) {
  // A payload whose Base64 holds "+" and "/" and needs padding.
  const std::string payload = encode_batch({{"\xFB\xFF\xBF\xFB\xEF", "n", "i"}}, 1, 0);
  const std::string standard = migration_link(payload);
  auto url_safe = standard;
  // URL-safe Base64 uses '-' and '_' for '+' and '/' and drops the padding. In the link these
  // characters appear as the escapes %2B, %2F and %3D, so those escapes are what get replaced.
  for (const auto& [from, to] : {std::pair{"%2B", "-"}, {"%2F", "_"}, {"%3D", ""}}) {
    // The search restarts from the beginning after each replacement and stops once no escape is
    // left.
    for (auto at = url_safe.find(from); at != std::string::npos; at = url_safe.find(from)) {
      url_safe.replace(at, 3, to);
    }
  }
  ASSERT_NE(url_safe, standard);
  const auto a = read_migration_link(standard);
  const auto b = read_migration_link(url_safe);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->drafts.at(0).secret, (SecretBytes{0xFB, 0xFF, 0xBF, 0xFB, 0xEF}));

  // Missing or partial padding is accepted. Rejected are a single leftover character, data after
  // padding, "QR" with non-zero bits after its last byte, a space, a character after the padding,
  // and '!'.
  EXPECT_TRUE(decode_base64_lenient("QQ"));
  EXPECT_TRUE(decode_base64_lenient("QQ="));
  for (const std::string bad : {"QUJDR", "QQ==QQ==", "QR", "Q Q=", "QQ=A", "Q!=="}) {
    EXPECT_FALSE(decode_base64_lenient(bad)) << bad;
  }
}

TEST(MigrationLink, BatchLimits) {
  const auto read = [](std::optional<std::uint64_t> size, std::optional<std::uint64_t> index) {
    return read_migration_link(batch_link({hello_entry()}, size, index));
  };
  // A size of at most 100 with an index below it is accepted, and so is size 0 with index 0.
  // Fields that are absent read as 0.
  EXPECT_TRUE(read(99, 98).has_value());
  EXPECT_TRUE(read(100, 99).has_value());
  EXPECT_FALSE(read(100, 100).has_value());
  EXPECT_FALSE(read(101, 0).has_value());
  EXPECT_FALSE(read(UINT64_MAX, 0).has_value());
  EXPECT_TRUE(read(0, 0).has_value());
  EXPECT_FALSE(read(0, 1).has_value());
  EXPECT_FALSE(read(2, 2).has_value());
  const auto bare = read(std::nullopt, std::nullopt);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->batch_index, 0u);
  EXPECT_EQ(bare->batch_size, 0u);
  EXPECT_EQ(read(101, 0).error(), ScanTextError::UnreadableExport);

  // The last occurrence of a batch field wins.
  ProtoWriter writer;
  // Batch size is field 3 and batch index field 4, each written twice. The result of 5 and 4 shows
  // the later value replaces the earlier one, and the first value of 500 alone does not fail the
  // batch.
  writer.bytes_field(1, encode_entry(hello_entry())).varint_field(3, 500).varint_field(3, 5).varint_field(4, 7)
      .varint_field(4, 4);
  const auto last = read_migration_link(migration_link(writer.bytes()));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->batch_size, 5u);
  EXPECT_EQ(last->batch_index, 4u);
}

TEST(MigrationLink, WireFormatFaultsFailTheWholeBatch) {
  const std::string entry = encode_entry(hello_entry());
  // Each fault is tried once after the entry at batch level and once appended inside the entry's
  // own bytes.
  const auto with_batch_tail = [&](std::string_view tail) {
    return ProtoWriter().bytes_field(1, entry).raw(tail).bytes();
  };
  const auto with_entry_tail = [&](std::string_view tail) {
    return ProtoWriter().bytes_field(1, entry + std::string(tail)).bytes();
  };
  // A tag byte is the field number times 8 plus the wire type. 0x3A is field 7 length-delimited,
  // 0x38 a varint, 0x39 a fixed64 with only 7 bytes and 0x3D a fixed32 with only 3. Wire types 3
  // and 4 are group markers, and 6 and 7 are undefined.
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"wire type 3", "\x0B"},
      {"wire type 4", "\x0C"},
      {"wire type 6", "\x0E"},
      {"wire type 7", "\x0F"},
      {"field number 0", std::string("\x00\x01", 2)},
      {"truncated length", "\x3A\x05" "abc"},          // field 7, 5 bytes announced, 3 present
      {"length past the end", "\x3A\xFF\xFF\xFF\xFF\x0F"},
      {"11-byte varint", "\x38\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x81\x00"},
      {"truncated varint", "\x38\x80"},
      {"truncated fixed64", "\x39" "1234567"},
      {"truncated fixed32", "\x3D" "123"},
      {"truncated tag", "\x80"},
  };
  for (const auto& [name, tail] : faults) {
    EXPECT_EQ(read_migration_link(migration_link(with_batch_tail(tail))).error(), ScanTextError::UnreadableExport)
        << name << " in the batch";
    EXPECT_EQ(read_migration_link(migration_link(with_entry_tail(tail))).error(), ScanTextError::UnreadableExport)
        << name << " in an entry";
  }
  // A truncated entry length, and a batch whose first bytes are not a tag.
  EXPECT_FALSE(read_migration_link(migration_link(ProtoWriter().tag(1, 2).varint(100).raw("ab").bytes())));
  EXPECT_FALSE(read_migration_link(migration_link("\xFF")));
}

TEST(MigrationLink, UnknownFieldsAndOtherWireTypesAreSkipped) {
  ProtoWriter entry;
  // After the entry come unknown fields 9 to 12 in each valid wire type, then algorithm field 4 as
  // a fixed32 and secret field 1 as a varint. A known field number with an unexpected wire type is
  // skipped, so the secret and algorithm keep their earlier values.
  entry.raw(encode_entry(hello_entry()))
      .varint_field(9, 1)
      .tag(10, 1).raw("12345678")
      .tag(11, 5).raw("1234")
      .bytes_field(12, "x")
      .tag(4, 5).raw(std::string_view("\x04\x00\x00\x00", 4))  // the algorithm field as a fixed32: not a code
      .tag(1, 0).varint(7);               // the secret field as a varint: skipped
  ProtoWriter batch;
  // Field 3 arrives length-delimited, field 1 as a varint and field 20 as a fixed64. None of them
  // is read as a batch size or an entry, which is why size stays 0 and only one draft results.
  batch.bytes_field(1, entry.bytes()).tag(3, 2).varint(1).raw("x").tag(1, 0).varint(3).tag(20, 1).raw("abcdefgh");
  const auto part = read_migration_link(migration_link(batch.bytes()));
  ASSERT_TRUE(part.has_value());
  ASSERT_EQ(part->drafts.size(), 1u);
  EXPECT_EQ(part->drafts[0].secret, kHello);
  EXPECT_EQ(part->drafts[0].algorithm, OtpAlgorithm::Sha1);
  EXPECT_EQ(part->batch_size, 0u);
}

TEST(MigrationLink, Entries) {
  struct Case {
    ExportEntry entry;
    bool skipped;
    std::string issuer = "";
    std::string label = "";
    std::uint32_t digits = 6;
    OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  };
  // Algorithm codes 0 and 1 give SHA-1, 2 gives SHA-256, 3 gives SHA-512 and 4 is skipped. Digits
  // codes 0 and 1 give 6, 2 gives 8 and 3 is skipped. Types 0, 2, 7 and absent are kept. Invalid
  // UTF-8 in the name or issuer becomes U+FFFD.
  const std::vector<Case> cases = {
      {{"k", "alice", "Acme", 0, 0, 2}, false, "Acme", "alice"},
      {{"k", "alice", "Acme", 1, 1, 0}, false, "Acme", "alice"},
      {{"k", "alice", "Acme", std::nullopt, std::nullopt, std::nullopt}, false, "Acme", "alice"},
      {{"k", "alice", "Acme", 2, 2, 7}, false, "Acme", "alice", 8, OtpAlgorithm::Sha256},
      {{"k", "alice", "Acme", 3, 0, 2}, false, "Acme", "alice", 6, OtpAlgorithm::Sha512},
      {{"k", "alice", "Acme", 4, 1, 2}, true},
      {{"k", "alice", "Acme", 1, 3, 2}, true},
      {{"k", "alice", "Acme", 1, 1, 1}, true},  // counter-based
      {{"", "alice", "Acme", 1, 1, 2}, true},   // no secret
      // The name drops its "Issuer:" prefix only when that prefix is the issuer itself.
      {{"k", "Acme: alice", "Acme", 1, 1, 2}, false, "Acme", "alice"},
      {{"k", " Acme :alice ", " Acme ", 1, 1, 2}, false, "Acme", "alice"},
      {{"k", "Acme: alice", "Other", 1, 1, 2}, false, "Other", "Acme: alice"},
      {{"k", "Acme: alice", "", 1, 1, 2}, false, "", "Acme: alice"},
      {{"k", "acme:alice", "Acme", 1, 1, 2}, false, "Acme", "acme:alice"},
      {{"k", "\xFF" "bob\xC3", "\xE2\x82", 1, 1, 2}, false, "\uFFFD", "\uFFFDbob\uFFFD"},
  };
  std::vector<ExportEntry> entries;
  for (const auto& c : cases) entries.push_back(c.entry);
  // All cases go into one batch, so the order of the kept drafts and the skipped count are checked
  // together.
  const auto part = read_migration_link(batch_link(entries));
  ASSERT_TRUE(part.has_value());
  // Skipped entries leave no draft, so next walks the drafts in the order of the kept cases.
  std::size_t next = 0, skipped = 0;
  for (const auto& c : cases) {
    if (c.skipped) {
      ++skipped;
      continue;
    }
    ASSERT_LT(next, part->drafts.size());
    const auto& draft = part->drafts[next++];
    EXPECT_EQ(draft.issuer, c.issuer) << c.entry.name;
    EXPECT_EQ(draft.label, c.label) << c.entry.name;
    EXPECT_EQ(draft.digits, c.digits) << c.entry.name;
    EXPECT_EQ(draft.algorithm, c.algorithm) << c.entry.name;
    EXPECT_EQ(draft.period, 30u);
  }
  EXPECT_EQ(next, part->drafts.size());
  EXPECT_EQ(part->skipped, skipped);

  // Within an entry a repeated field keeps its last value.
  ProtoWriter repeated;
  // Secret field 1 is written as "first" and then "second", and digits field 5 as 2 and then 0.
  // The later values win, and digits code 0 reads as 6.
  repeated.bytes_field(1, "first").bytes_field(2, "a").bytes_field(1, "second").varint_field(5, 2).varint_field(5, 0);
  const auto draft = parse_otp_parameters(
      std::span(reinterpret_cast<const std::uint8_t*>(repeated.bytes().data()), repeated.bytes().size()));
  // Both layers of the result must hold a value for the entry to count as parsed and kept.
  ASSERT_TRUE(draft.has_value() && draft->has_value());
  EXPECT_EQ((*draft)->secret, (SecretBytes{'s', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_EQ((*draft)->digits, 6u);

  // A batch whose every entry was skipped is still a part.
  const auto all_skipped = read_migration_link(batch_link({{"k", "a", "b", 1, 1, 1}, {"", "c", "d"}}));
  ASSERT_TRUE(all_skipped.has_value());
  EXPECT_TRUE(all_skipped->drafts.empty());
  EXPECT_EQ(all_skipped->skipped, 2u);
}

}  // namespace
}  // namespace vestrel
