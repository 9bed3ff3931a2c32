/*
 * Checks Uuid parsing and printing, the version and variant bits of random ids, and
 * UuidV7Generator, whose clock and random source can be injected so that its output can be
 * predicted. The v7 tests show that ids from one generator keep rising when several fall in one
 * millisecond, when the clock steps back, and when threads share the generator.
 */
#include "core/uuid/uuid.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

namespace vestrel {
namespace {

TEST(Uuid, TextForms) {
  const std::string canonical = "f81d4fae-7dec-11d0-a765-00a0c91e6bf6";
  const auto expected = Uuid::parse(canonical);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(expected->to_string(), canonical);
  // Upper case, no hyphens, braces, and the urn:uuid: prefix in either case all parse to the same
  // value as the canonical form.
  for (const std::string text : {"F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6", "f81d4fae7dec11d0a76500a0c91e6bf6",
                                 "{f81d4fae-7dec-11d0-a765-00a0c91e6bf6}", "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6",
                                 "URN:UUID:F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6"}) {
    EXPECT_EQ(Uuid::parse(text), expected) << text;
  }
  // Refused: one digit short, an underscore for a hyphen, misplaced hyphens with a digit too many,
  // braces around the unhyphenated form, a non-hex digit, a leading space, and a bare uuid:
  // prefix.
  for (const std::string text : {"", "f81d4fae-7dec-11d0-a765-00a0c91e6bf", "f81d4fae-7dec-11d0-a765_00a0c91e6bf6",
                                 "f81d4fae7dec-11d0-a765-00a0c91e6bf6a", "{f81d4fae7dec11d0a76500a0c91e6bf6}",
                                 "g81d4fae-7dec-11d0-a765-00a0c91e6bf6", " f81d4fae-7dec-11d0-a765-00a0c91e6bf6",
                                 "uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6"}) {
    EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
  }
}

TEST(Uuid, Version4Bits) {
  const Uuid id = new_uuid_v4();
  // The version sits in the high nibble of byte 6 and the variant in the top two bits of byte 8,
  // binary 10.
  EXPECT_EQ(id.bytes[6] >> 4, 4);
  EXPECT_EQ(id.bytes[8] >> 6, 2);
  EXPECT_NE(new_uuid_v4(), id);
}

// RFC 9562 Appendix A.6: 017F22E2-79B0-7CC3-98C4-DC0C0C07398F.
TEST(UuidV7, Rfc9562Example) {
  UuidV7Generator generator([] { return std::int64_t{0x017F22E279B0}; },
                            [](std::span<std::uint8_t> out) {
                              // The version and variant bits overwrite part of these bytes: 0x0C
                              // becomes 0x7C and 0x18 becomes 0x98 in the expected text.
                              const std::uint8_t random[] = {0x0C, 0xC3, 0x18, 0xC4, 0xDC, 0x0C, 0x0C, 0x07, 0x39, 0x8F};
                              std::memcpy(out.data(), random, out.size());
                            });
  EXPECT_EQ(generator.next().to_string(), "017f22e2-79b0-7cc3-98c4-dc0c0c07398f");
  // A second id in the same millisecond ends one higher than the first, ...398f to ...3990.
  EXPECT_EQ(generator.next().to_string(), "017f22e2-79b0-7cc3-98c4-dc0c0c073990");
}

TEST(UuidV7, MonotonicWithinAMillisecondAndWhenTheClockGoesBack) {
  std::int64_t now = 1000;
  UuidV7Generator generator([&] { return now; }, [](std::span<std::uint8_t> out) { std::memset(out.data(), 0xFF, out.size()); });
  Uuid previous = generator.next();
  for (int i = 0; i < 5; ++i) {
    // From the fourth call on, the clock reads 900, earlier than the 1000 already used.
    if (i == 3) now = 900;
    const Uuid next = generator.next();
    EXPECT_GT(next, previous);  // an all-ones counter rolls over into the next millisecond
    EXPECT_EQ(next.bytes[6] >> 4, 7);
    EXPECT_EQ(next.bytes[8] >> 6, 2);
    previous = next;
  }
}

TEST(UuidV7, ThreadsGetDistinctIncreasingIds) {
  UuidV7Generator generator;
  std::vector<std::vector<Uuid>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& ids : per_thread) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) ids.push_back(generator.next());
    });
  }
  for (auto& t : threads) t.join();
  std::set<Uuid> all;
  for (const auto& ids : per_thread) {
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
    all.insert(ids.begin(), ids.end());
  }
  // Four threads of 2000 ids each give 8000 distinct values.
  EXPECT_EQ(all.size(), 8000u);
}

}  // namespace
}  // namespace vestrel
