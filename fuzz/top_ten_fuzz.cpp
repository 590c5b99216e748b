// The top-ten table on any file: the input is the caller's name (up to the
// first zero byte), four bytes of the new total (little-endian), then the
// bytes of "TopTen.Scr". Checked:
//   - decoding any bytes and encoding the table again gives 690 bytes that
//     decode to the same table;
//   - placing the caller keeps ten entries, puts the caller in at most once
//     with the new total, and keeps every other entry in its order (only the
//     last may fall off); a table in falling order stays in falling order;
//   - the update on the file writes exactly that table, 690 bytes, or leaves
//     the file as it was when nothing changed.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "util/name_fold.h"
#include "util/text.h"

namespace {

bool Falling(const TopTenTable& table) {
  for (int i = 1; i < kTopTenPlaces; ++i)
    if (table[i].Score > table[i - 1].Score) return false;
  return true;
}

// The entries of other callers (names compared in any case), in order; an
// empty entry is nobody's.
std::vector<TopTenEntry> Others(const TopTenTable& table, const std::string& name) {
  std::vector<TopTenEntry> others;
  for (const TopTenEntry& entry : table)
    if (!SameName(entry.Name, name) && !entry.Name.empty()) others.push_back(entry);
  return others;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::ResetLowerRooms();
  ResetUserState();
  const std::string name = CutText(fuzz::TakeUntil(data, size, 0), kUserNameMax);
  // A caller always has a name; an empty one would be every empty entry.
  if (name.empty() || size < 4) return 0;
  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                                             (static_cast<uint32_t>(data[2]) << 16) |
                                             (static_cast<uint32_t>(data[3]) << 24));
  data += 4;
  size -= 4;

  const TopTenTable table = DecodeTopTen(data, size);
  const auto encoded = EncodeTopTen(table);
  FUZZ_CHECK(DecodeTopTen(encoded.data(), encoded.size()) == table, "encoding does not give the table back");

  TopTenTable placed = table;
  const bool changed = PlaceInTopTen(placed, name, total);
  if (!changed) {
    FUZZ_CHECK(placed == table, "an unchanged table was changed");
  } else {
    int mine = 0;
    for (const TopTenEntry& entry : placed)
      if (SameName(entry.Name, name)) {
        ++mine;
        FUZZ_CHECK(entry.Score == total, "the caller's entry does not hold the new total");
      }
    FUZZ_CHECK(mine == 1, "the caller stands in the table other than once");
    const std::vector<TopTenEntry> before = Others(table, name);
    const std::vector<TopTenEntry> now = Others(placed, name);
    // Only the last of them may fall off, to make room for the caller.
    FUZZ_CHECK(now.size() <= before.size() && now.size() + 1 >= before.size(), "entries of other callers were lost");
    for (std::size_t i = 0; i < now.size(); ++i)
      FUZZ_CHECK(now[i] == before[i], "entries of other callers changed or moved out of order");
  }
  if (Falling(table)) FUZZ_CHECK(Falling(placed), "a table in falling order lost its order");

  // The same on the file.
  fuzz::WriteFile(kTopTenName, data, size);
  fuzz::RemoveFile(kTopTenTempName);
  UserRecord.Name = name;
  UserRecord.TotalScore = total;
  try {
    FUZZ_CHECK(UpdateTopTen(), "a readable top ten could not be updated");
  } catch (const platform::ExitCalled&) {
    FUZZ_CHECK(false, "a readable top ten ended the call");
  }
  const std::string after = fuzz::FileBytes(kTopTenName);
  if (changed) {
    const auto expected = EncodeTopTen(placed);
    FUZZ_CHECK(after == std::string(expected.begin(), expected.end()), "the file does not hold the placed table");
  } else {
    FUZZ_CHECK(after == std::string(reinterpret_cast<const char*>(data), size), "an unchanged table was rewritten");
  }
  return 0;
}
