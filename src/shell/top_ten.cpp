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
#include "shell/caller_names.h"
#include "shell/user_base.h"
#include "util/file.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/name_fold.h"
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

std::string TableBytes(const TopTenTable& table) {
  const auto bytes = EncodeTopTen(table);
  return std::string(bytes.begin(), bytes.end());
}

// The table from its file, and why it could not be read.
TopTenRead ReadTableFile(TopTenTable& table, FileFailure& failure) {
  table = TopTenTable{};
  std::string bytes;
  switch (ReadFileStart(kTopTenName, kTopTenFileSize, bytes, failure)) {
    case WholeRead::Missing: return TopTenRead::Missing;
    case WholeRead::Failed: return TopTenRead::Unreadable;
    case WholeRead::Read: break;
  }
  table = DecodeTopTen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return TopTenRead::Read;
}

// A table that cannot be updated costs the caller nothing but the posting:
// the record is already saved, the call goes on, and the sysop finds in the
// log which file the system refused and why, with the score to post by
// hand. The lock is given back first, so no other node waits meanwhile.
bool NotPosted(ExclusiveFileLock& lock, const FileFailure& failure) {
  lock.Release();
  DoorLog(CutText("ERROR: Can't Update \"" + std::string(kTopTenName) + "\": " + failure.Text() + " (score " +
                  std::to_string(UserRecord.TotalScore) + " of " + UserRecord.Name + " not posted)"));
  return false;
}

// The lock and the temporary stand beside the table's real file, so that
// doors sharing one table through symbolic links wait for each other (and
// for the sysop's tool).
std::string TableLockName() { return BesideFile(LinkTarget(kTopTenName), kTopTenLockName); }

bool WriteTable(const TopTenTable& table) {
  return !WriteWholeFile(kTopTenName, kTopTenTempName, TableBytes(table)).has_value();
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
  FileFailure ignored;
  return ReadTableFile(table, ignored);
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
      if (SameName(table[i - 1].Name, name)) place = kTopTenPlaces + 1;
    }
  }
  if (place > kTopTenPlaces) return false;

  // Every older entry of the caller stands at the place or below it, so
  // taking them out leaves the place where it is.
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (!SameName(entry.Name, name)) kept.push_back(entry);
  }
  kept.resize(kTopTenPlaces);
  kept.insert(kept.begin() + (place - 1), TopTenEntry{CutText(name, kNameMax), total});
  std::copy(kept.begin(), kept.begin() + kTopTenPlaces, table.begin());
  return true;
}

std::string TopTenPlaceText(int place) { return RightAligned(place, 2) + " "; }

std::string TopTenEntryText(const TopTenEntry& entry) {
  return RightAligned(entry.Score, 11) + " " + PaddedRight(ShownCallerName(entry.Name), kNameMax) + "\r\n";
}

bool CompleteLevel(int16_t levelScore) {
  UserRecordData& user = UserRecord;
  const int32_t level = user.CurrentLevel;
  const bool known = level >= 1 && level <= LevelCount;
  if (known) EarnProgress(LevelTable[level].AwardedProgress);
  user.LevelsCompleted = WrappingAdd(user.LevelsCompleted, 1);
  // After the last level play starts over at level 1.
  user.CurrentLevel = known && level < LevelCount ? level + 1 : 1;
  user.TotalScore = WrappingAdd(user.TotalScore, levelScore);
  // The record is written before the table. A call that ends between the
  // two writes, even by SIGKILL, leaves a record that holds the level and a
  // table without the new total, which the caller's next log-on offers
  // again (the table is made from the records, never the other way round).
  // The other order could leave a table that credits a level the record
  // never got: the level would be lost for good.
  SaveUser();
  return UpdateTopTen();
}

bool UpdateTopTen() {
  const std::string lockName = TableLockName();
  ExclusiveFileLock lock(lockName);
  if (!lock.Held()) return NotPosted(lock, FailureOf("lock", lockName, lock.Error()));
  TopTenTable table;
  FileFailure failure;
  const TopTenRead read = ReadTableFile(table, failure);
  // Never written over: the entries it holds are not ours to lose.
  if (read == TopTenRead::Unreadable) return NotPosted(lock, failure);
  // A missing table is made, with ten empty entries when the total stays out.
  if (!PlaceInTopTen(table, UserRecord.Name, UserRecord.TotalScore) && read == TopTenRead::Read) return true;
  if (const auto refused = WriteWholeFile(kTopTenName, kTopTenTempName, TableBytes(table))) {
    return NotPosted(lock, *refused);
  }
  return true;
}

TopTenReset ResetTopTen() {
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  return WriteTable(TopTenTable{}) ? TopTenReset::Done : TopTenReset::Failed;
}

TopTenReset RemoveFromTopTen(const std::string& name, bool& removed) {
  removed = false;
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  TopTenTable table;
  switch (ReadTopTen(table)) {
    case TopTenRead::Read: break;
    case TopTenRead::Missing: return TopTenReset::Done;
    case TopTenRead::Unreadable: return TopTenReset::Failed;
  }
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (SameName(entry.Name, name) && !name.empty()) {
      removed = true;
    } else {
      kept.push_back(entry);
    }
  }
  if (!removed) return TopTenReset::Done;
  kept.resize(kTopTenPlaces);
  std::copy(kept.begin(), kept.end(), table.begin());
  return WriteTable(table) ? TopTenReset::Done : TopTenReset::Failed;
}

TopTenReset ReplaceInTopTen(const std::string& name, int32_t total) {
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  TopTenTable table;
  const TopTenRead read = ReadTopTen(table);
  if (read == TopTenRead::Unreadable) return TopTenReset::Failed;
  bool changed = false;
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (!name.empty() && SameName(entry.Name, name)) {
      changed = true;
    } else {
      kept.push_back(entry);
    }
  }
  kept.resize(kTopTenPlaces);
  std::copy(kept.begin(), kept.end(), table.begin());
  if (PlaceInTopTen(table, name, total)) changed = true;
  if (!changed) return TopTenReset::Done;
  return WriteTable(table) ? TopTenReset::Done : TopTenReset::Failed;
}

bool (*LeagueTopTenHook)() = nullptr;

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
  if (LeagueTopTenHook != nullptr) LeagueTopTenHook();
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
