#include "shell/top_ten.h"

#include <algorithm>
#include <vector>

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "shell/levels.h"
#include "shell/menu.h"
#include "shell/record_bytes.h"
#include "shell/user_base.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/text.h"

const char* const kTopTenName = "TopTen.Scr";
const char* const kTopTenLockName = "TopTen.Lck";
const char* const kTopTenTempName = "TopTen.Tmp";

namespace {

constexpr int kNameAt = 0;
constexpr int kScoreAt = 65;
constexpr std::size_t kNameMax = 64;

// Signed 32-bit sums wrap as the record's integers always have.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Writes the whole table to a temporary file and renames it over the table.
bool WriteTopTen(const TopTenTable& table) {
  const auto bytes = EncodeTopTen(table);
  OpenFile file(FileCreate(kTopTenTempName));
  if (!file.IsOpen()) return false;
  const bool written = FileWrite(file.Handle(), bytes.data(), kTopTenFileSize) == kTopTenFileSize;
  file.Close();
  if (!written || !ReplaceFile(kTopTenTempName, kTopTenName)) {
    FileDelete(kTopTenTempName);
    return false;
  }
  return true;
}

// The fatal exit shows the error to the caller and logs it, which can take
// a while on a slow line: no other node waits for the lock meanwhile.
[[noreturn]] void FatalUnlocked(ExclusiveFileLock& lock, const std::string& message) {
  lock.Release();
  DoorFatal(message);
}

}  // namespace

std::array<uint8_t, kTopTenFileSize> EncodeTopTen(const TopTenTable& table) {
  std::array<uint8_t, kTopTenFileSize> bytes{};
  for (int i = 0; i < kTopTenPlaces; ++i) {
    uint8_t* entry = &bytes[static_cast<std::size_t>(i) * kTopTenEntrySize];
    PutText(entry + kNameAt, table[i].Name, kNameMax);
    PutInt32(entry + kScoreAt, table[i].Score);
  }
  return bytes;
}

TopTenTable DecodeTopTen(const uint8_t* bytes, std::size_t length) {
  std::array<uint8_t, kTopTenFileSize> full{};
  std::copy(bytes, bytes + std::min<std::size_t>(length, kTopTenFileSize), full.begin());
  TopTenTable table;
  for (int i = 0; i < kTopTenPlaces; ++i) {
    const uint8_t* entry = &full[static_cast<std::size_t>(i) * kTopTenEntrySize];
    table[i].Name = GetText(entry + kNameAt, kNameMax);
    table[i].Score = GetInt32(entry + kScoreAt);
  }
  return table;
}

TopTenRead ReadTopTen(TopTenTable& table) {
  int32_t length = 0;
  return ReadTopTen(table, length);
}

TopTenRead ReadTopTen(TopTenTable& table, int32_t& length) {
  table = TopTenTable{};
  OpenFile file(FileOpen(kTopTenName, ModeReadShared));
  if (!file.IsOpen()) return FileExists(kTopTenName) ? TopTenRead::Unreadable : TopTenRead::Missing;
  // Knowing the length tells a short file (its missing bytes count as zero)
  // from a read that failed.
  length = FileLength(file.Handle());
  if (length < 0) return TopTenRead::Unreadable;
  const uint16_t wanted = static_cast<uint16_t>(std::min<int32_t>(length, kTopTenFileSize));
  std::array<uint8_t, kTopTenFileSize> bytes{};
  if (FileRead(file.Handle(), bytes.data(), wanted) != wanted) return TopTenRead::Unreadable;
  table = DecodeTopTen(bytes.data(), wanted);
  return TopTenRead::Read;
}

bool PlaceInTopTen(TopTenTable& table, const std::string& name, int32_t total) {
  // The highest place whose score is below the total; 11 for none.
  int place = kTopTenPlaces + 1;
  for (int i = kTopTenPlaces; i >= 1; --i) {
    if (table[i - 1].Score < total) place = i;
  }
  if (place != 1 && place <= kTopTenPlaces) {
    for (int i = 1; i < place; ++i) {
      if (table[i - 1].Name == name) place = kTopTenPlaces + 1;
    }
  }
  if (place > kTopTenPlaces) return false;

  // Every older entry of the caller stands at the place or below it, so
  // taking them out leaves the place where it is.
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (entry.Name != name) kept.push_back(entry);
  }
  kept.resize(kTopTenPlaces);
  kept.insert(kept.begin() + (place - 1), TopTenEntry{CutText(name, kNameMax), total});
  std::copy(kept.begin(), kept.begin() + kTopTenPlaces, table.begin());
  return true;
}

std::string TopTenPlaceText(int place) { return RightAligned(place, 2) + " "; }

std::string TopTenEntryText(const TopTenEntry& entry) {
  return RightAligned(entry.Score, 11) + " " + PaddedRight(entry.Name, kNameMax) + "\r\n";
}

void CompleteLevel(int16_t levelScore) {
  UserRecordData& user = UserRecord;
  const int32_t level = user.CurrentLevel;
  const bool known = level >= 1 && level <= LevelCount;
  if (known && LevelTable[level].AwardedProgress > user.Progress) user.Progress = LevelTable[level].AwardedProgress;
  user.LevelsCompleted = WrappingAdd(user.LevelsCompleted, 1);
  // After the last level play starts over at level 1.
  user.CurrentLevel = known && level < LevelCount ? level + 1 : 1;
  user.TotalScore = WrappingAdd(user.TotalScore, levelScore);
  UpdateTopTen();
}

void UpdateTopTen() {
  ExclusiveFileLock lock(kTopTenLockName);
  if (!lock.Held()) DoorFatal("Can't Lock \"TopTen.Scr\"");
  TopTenTable table;
  switch (ReadTopTen(table)) {
    case TopTenRead::Read:
      break;
    case TopTenRead::Missing:
      if (!WriteTopTen(table)) FatalUnlocked(lock, "Can't Find/Open/Create \"TopTen.Scr\"");
      break;
    case TopTenRead::Unreadable:
      // Never written over: the entries it holds are not ours to lose.
      FatalUnlocked(lock, "Can't Read \"TopTen.Scr\"");
  }
  if (!PlaceInTopTen(table, UserRecord.Name, UserRecord.TotalScore)) return;
  if (!WriteTopTen(table)) FatalUnlocked(lock, "Can't Update \"TopTen.Scr\"");
}

TopTenReset ResetTopTen() {
  ExclusiveFileLock lock(kTopTenLockName);
  if (!lock.Held()) return TopTenReset::Locked;
  return WriteTopTen(TopTenTable{}) ? TopTenReset::Done : TopTenReset::Failed;
}

TopTenReset RemoveFromTopTen(const std::string& name, bool& removed) {
  removed = false;
  ExclusiveFileLock lock(kTopTenLockName);
  if (!lock.Held()) return TopTenReset::Locked;
  TopTenTable table;
  switch (ReadTopTen(table)) {
    case TopTenRead::Read: break;
    case TopTenRead::Missing: return TopTenReset::Done;
    case TopTenRead::Unreadable: return TopTenReset::Failed;
  }
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (entry.Name == name && !name.empty()) {
      removed = true;
    } else {
      kept.push_back(entry);
    }
  }
  if (!removed) return TopTenReset::Done;
  kept.resize(kTopTenPlaces);
  std::copy(kept.begin(), kept.end(), table.begin());
  return WriteTopTen(table) ? TopTenReset::Done : TopTenReset::Failed;
}

void ShowTopTen() {
  ShowAnsiFile("QW5.Ans");
  TopTenTable table;
  ReadTopTen(table);
  DoorGotoXY(1, 10);
  DoorWrite("\x1b[0;1m");
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    DoorWrite(place % 2 == 1 ? "\x1b[41m" : "\x1b[42m");
    DoorWrite(TopTenPlaceText(place));
    DoorWrite(TopTenEntryText(table[place - 1]));
  }
  DoorWaitKey();
  ShowAnsiFile("QW6.Ans");
}

void ShowPersonalStats() {
  const UserRecordData& user = UserRecord;
  ShowAnsiFile("QW7.Ans");
  DoorWrite("\x1b[0;1m");
  DoorWriteAt(32, 10, RightAligned(user.TotalScore, 9));
  DoorWriteAt(36, 12, RightAligned(user.LevelsCompleted, 5));
  DoorWriteAt(38, 14, user.LevelsCompleted > 0 ? RightAligned(user.TotalScore / user.LevelsCompleted, 3) : "  0");
  for (int kind = 1; kind <= 10; ++kind) DoorWriteAt(62, 9 + kind, RightAligned(user.KillCounts[kind - 1], 7));
  DoorWaitKey();
  ShowAnsiFile("QW6.Ans");
}
