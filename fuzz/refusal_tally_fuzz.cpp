// The refusals' table on any file, then any run of refusals: the input's
// first 2,112 bytes (or fewer) are "Refused.Dat", each two bytes after them
// a refusal (a source of 64, the milliseconds since the one before, times
// 1,000). Checked:
//   - the table always encodes to its 2,112 bytes, and decoding them gives
//     a table that encodes to the same bytes;
//   - no refusal is lost or told twice: the counts the table held, plus the
//     refusals, are those logged, told and still counted;
//   - a logged refusal tells at most one count a place.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/refusal_tally.h"

namespace {

uint64_t Counted(const platform::RefusalTable& table) {
  uint64_t counted = table.shared.counted;
  for (const platform::RefusalPlace& place : table.sources) counted += place.counted;
  return counted;
}

uint64_t Told(const std::string& tally) {
  FUZZ_CHECK(tally.rfind("and ", 0) == 0, "a tally that does not begin with its count");
  return std::stoull(tally.substr(4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::size_t fileBytes = std::min(size, platform::kRefusalTableBytes);
  platform::RefusalTable table =
      platform::DecodeRefusalTable(std::string(reinterpret_cast<const char*>(data), fileBytes));
  const uint64_t before = Counted(table);
  uint64_t logged = 0, told = 0, refusals = 0;
  int64_t now = 0;
  for (std::size_t at = fileBytes; at + 1 < size; at += 2) {
    now += int64_t{data[at + 1]} * 1000;
    const std::string source = "10.0.0." + std::to_string(data[at] % 64);
    const platform::RefusalNote note =
        platform::NoteRefusal(table, source, now, static_cast<uint32_t>(now / 1000 % 86400), 60 * 1000);
    ++refusals;
    logged += note.logged;
    FUZZ_CHECK(note.logged || note.tallies.empty(), "a refusal not logged told counts");
    FUZZ_CHECK(note.tallies.size() <= platform::kRefusalPlaces, "more tallies than places");
    for (const std::string& tally : note.tallies) told += Told(tally);
    const std::string bytes = platform::EncodeRefusalTable(table);
    FUZZ_CHECK(bytes.size() == platform::kRefusalTableBytes, "a table of another size");
    FUZZ_CHECK(platform::EncodeRefusalTable(platform::DecodeRefusalTable(bytes)) == bytes,
               "the table read back differs");
  }
  FUZZ_CHECK(before + refusals == logged + told + Counted(table), "a refusal lost or told twice");
  return 0;
}
