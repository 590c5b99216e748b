#include "platform/refusal_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr int64_t kMinute = 60 * 1000;
// The wall clock's second of the day at the shared clock's 0: 04:12:03.
constexpr uint32_t kWallAtZero = (4 * 60 + 12) * 60 + 3;

struct Refusal {
  std::string source;
  int64_t atMs;
  bool logged;
  std::vector<std::string> tallies;
};

RefusalNote Note(RefusalTable& table, const Refusal& r) {
  return NoteRefusal(table, r.source, r.atMs, static_cast<uint32_t>(kWallAtZero + r.atMs / 1000), kMinute);
}

// Each case is a run of refusals from a fresh table, read back from its
// bytes between every two (as each refused call is a process of its own).
TEST(RefusalTallyTest, EachSourceIsLoggedOnceAWindowAndItsCountToldAfter) {
  struct Case {
    const char* what;
    std::vector<Refusal> refusals;
  };
  const Case cases[] = {
      {"a flood: the first logged, the rest counted, the count told by the first after the window",
       {{"127.0.0.1", 0, true, {}},
        {"127.0.0.1", 10, false, {}},
        {"127.0.0.1", 20, false, {}},
        {"127.0.0.1", kMinute - 1, false, {}},
        {"127.0.0.1", kMinute, true, {"and 3 more refused from 127.0.0.1 since 04:12:03"}},
        {"127.0.0.1", kMinute + 1, false, {}}}},
      {"a lone refusal after the window tells nothing",
       {{"127.0.0.1", 0, true, {}}, {"127.0.0.1", 5 * kMinute, true, {}}}},
      {"sources are counted apart",
       {{"127.0.0.1", 0, true, {}},
        {"10.0.0.9", 1000, true, {}},
        {"127.0.0.1", 2000, false, {}},
        {"10.0.0.9", 3000, false, {}},
        {"10.0.0.9", 4000, false, {}},
        {"10.0.0.9", kMinute + 1000, true,
         {"and 1 more refused from 127.0.0.1 since 04:12:03", "and 2 more refused from 10.0.0.9 since 04:12:04"}}}},
      {"another source's count whose window is over is told by the next refusal logged",
       {{"127.0.0.1", 0, true, {}},
        {"127.0.0.1", 1, false, {}},
        {"2001:db8::7", 2 * kMinute, true, {"and 1 more refused from 127.0.0.1 since 04:12:03"}}}},
      {"a shared clock that went back (the machine restarted) logs again",
       {{"127.0.0.1", 5 * kMinute, true, {}},
        {"127.0.0.1", 5 * kMinute + 1, false, {}},
        {"127.0.0.1", 1000, true, {"and 1 more refused from 127.0.0.1 since 04:17:03"}}}},
      {"a source is kept as a printable field of the record",
       {{"bad\x1b[2J", 0, true, {}}, {"bad\x1b[2J", 1, false, {}},
        {"bad\x1b[2J", kMinute, true, {"and 1 more refused from bad?[2J since 04:12:03"}}}},
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (const Refusal& r : c.refusals) {
      RefusalTable table = DecodeRefusalTable(bytes);
      const RefusalNote note = Note(table, r);
      EXPECT_EQ(note.logged, r.logged) << c.what << ": " << r.source << " at " << r.atMs;
      EXPECT_EQ(note.tallies, r.tallies) << c.what << ": " << r.source << " at " << r.atMs;
      bytes = EncodeRefusalTable(table);
      EXPECT_EQ(bytes.size(), kRefusalTableBytes);
    }
  }
}

std::string Address(std::size_t i) { return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256); }

// However many addresses flood at once, the table stays its size and the
// log gets one entry a source it holds and one for all the others.
TEST(RefusalTallyTest, PastTheTablesSourcesTheOthersShareOnePlace) {
  RefusalTable table;
  int logged = 0;
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < 1000; ++i) logged += Note(table, {Address(i), round * 1000, true, {}}).logged;
  EXPECT_EQ(logged, static_cast<int>(kRefusalSources) + 1);
  EXPECT_EQ(table.shared.counted, 3u * (1000 - kRefusalSources) - 1);
  // After the window, everyone's count is told once, by one logged refusal.
  const RefusalNote after = Note(table, {"192.0.2.1", kMinute + 5000, true, {}});
  EXPECT_TRUE(after.logged);
  ASSERT_EQ(after.tallies.size(), kRefusalSources + 1);
  EXPECT_EQ(after.tallies[0], "and 2 more refused from 10.0.0.0 since 04:12:03");
  EXPECT_EQ(after.tallies.back(), "and 2903 more refused from other addresses since 04:12:03");
  EXPECT_EQ(EncodeRefusalTable(table).size(), kRefusalTableBytes);
}

// The bytes of a place, field by field, little-endian; what is not a
// table reads as an empty one.
TEST(RefusalTallyTest, TheTableIsFixedBytesAndAnythingElseReadsAsEmpty) {
  RefusalTable table;
  (void)Note(table, {"127.0.0.1", 0x0102030405, true, {}});
  (void)Note(table, {"127.0.0.1", 0x0102030406, false, {}});
  const std::string bytes = EncodeRefusalTable(table);
  std::string record(kRefusalRecordBytes, '\0');
  record.replace(0, 9, "127.0.0.1");
  record.replace(48, 8, std::string("\x05\x04\x03\x02\x01\0\0\0", 8));
  const uint32_t wall = static_cast<uint32_t>(kWallAtZero + 0x0102030405 / 1000) % 86400;
  for (int i = 0; i < 4; ++i) record[56 + i] = static_cast<char>((wall >> (8 * i)) & 0xFF);
  record.replace(60, 4, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(bytes.substr(kRefusalRecordBytes, kRefusalRecordBytes), record);
  EXPECT_EQ(bytes.substr(0, kRefusalRecordBytes), std::string(kRefusalRecordBytes, '\0'));

  for (const std::string& other : {std::string(), bytes.substr(1), bytes + "x", std::string(kRefusalTableBytes, '\xff')}) {
    RefusalTable read = DecodeRefusalTable(other);
    EXPECT_TRUE(Note(read, {"127.0.0.1", 0x0102030407, true, {}}).logged) << other.size();
  }
  RefusalTable read = DecodeRefusalTable(bytes);
  EXPECT_FALSE(Note(read, {"127.0.0.1", 0x0102030407, true, {}}).logged);
}

}  // namespace
}  // namespace platform
