// The user base on any file: the input is the caller's name (up to the
// first zero byte) and then the bytes of "Quabbler.Usr". A log-on (find, or
// add when not found) followed by a save must leave every other whole
// record as it was, keep the file a whole number of 138-byte records, and
// put the caller's record in the first slot that carries the name (in any
// case) or, for
// a new caller, in the slot after the last whole record.
#include "fuzz/fuzz_support.h"
#include "shell/user_base.h"
#include "util/name_fold.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::ResetLowerRooms();
  ResetUserState();
  CallerName = fuzz::TakeUntil(data, size, 0);
  if (CallerName.size() > 255) CallerName.resize(255);
  fuzz::WriteFile(kUserBaseName, data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);
  const std::size_t wholeRecords = size / kUserRecordSize;

  // Where the caller's record should be, found without the user base code.
  const std::string key = UserKey();
  std::size_t slot = wholeRecords;
  for (std::size_t k = 0; k < wholeRecords; ++k) {
    if (SameName(DecodeUserRecord(data + k * kUserRecordSize).Name, key)) {
      slot = k;
      break;
    }
  }

  bool found = false;
  try {
    found = FindUser();
    if (!found) AddUser();
    // Something the save must carry.
    UserRecord.TotalScore = static_cast<int32_t>(static_cast<uint32_t>(UserRecord.TotalScore) + 1u);
    UserRecord.KillCounts[19] ^= 0x5A5A;
    SaveUser();
  } catch (const platform::ExitCalled&) {
    FUZZ_CHECK(false, "a readable user base ended the call");
  }
  FUZZ_CHECK(found == (slot < wholeRecords), "found a caller the file does not hold, or missed one it does");
  FUZZ_CHECK(UserRecord.LinePacing <= 1, "a LinePacing byte other than 0 or 1 was kept");

  const std::string after = fuzz::FileBytes(kUserBaseName);
  // A save rewrites in place; an addition takes the slot after the last
  // whole record, over a trailing piece that a cut write may have left.
  const std::size_t expectedSize = found ? original.size() : (wholeRecords + 1) * kUserRecordSize;
  FUZZ_CHECK(after.size() == expectedSize, "the user base is not the expected number of whole records");
  for (std::size_t k = 0; k < wholeRecords; ++k) {
    if (k == slot) continue;
    FUZZ_CHECK(after.compare(k * kUserRecordSize, kUserRecordSize, original, k * kUserRecordSize,
                             kUserRecordSize) == 0,
               "another caller's record changed");
  }
  const auto expected = EncodeUserRecord(UserRecord);
  FUZZ_CHECK(after.compare(slot * kUserRecordSize, kUserRecordSize,
                           std::string(expected.begin(), expected.end())) == 0,
             "the caller's record is not where it belongs or not as saved");
  return 0;
}
