#include "shell/top_ten.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "door/ansi_file.h"
#include "door/clean_name.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "shell/levels.h"
#include "shell/record_bytes.h"
#include "shell/record_names.h"
#include "shell/user_base.h"
#include "util/file.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/name_fold.h"
#include "util/text.h"

const char* const kTopTenName = "TopTen.Scr";
const char* const kTopTenLockName = "TopTen.Lck";
const char* const kTopTenTempName = "TopTen.Tmp";
const char* const kTopTenBadName = "TopTen.Bad";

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

// The table from its file, what the read found, and why it could not be
// read. One byte past a table's size is read to tell a longer file.
TopTenRead ReadTableFile(TopTenTable& table, TopTenFacts& facts, FileFailure& failure) {
  table = TopTenTable{};
  facts = TopTenFacts{};
  std::string bytes;
  // A fixed-size file: its first bytes, whatever follows (one past the
  // table tells a longer file).
  switch (ReadFileStart(kTopTenName, kTopTenFileSize + 1, bytes, failure)) {
    case WholeRead::Missing: return TopTenRead::Missing;
    case WholeRead::Failed: return TopTenRead::Unreadable;
    case WholeRead::Read: break;
  }
  facts.length = static_cast<int64_t>(bytes.size());
  if (bytes.size() > static_cast<std::size_t>(kTopTenFileSize)) {
    std::error_code error;
    const auto size = std::filesystem::file_size(kTopTenName, error);
    if (!error) facts.length = static_cast<int64_t>(size);
  }
  facts.fault = TopTenFaultOf(bytes);
  if (facts.fault) return TopTenRead::Untrusted;
  table = DecodeTopTen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return TopTenRead::Read;
}

std::string UntrustedText(const TopTenFault& fault) {
  return "\"" + std::string(kTopTenName) + "\" is not a top ten this door wrote (" + fault.what + ")";
}

// A table that cannot be updated costs the caller nothing but the posting:
// the record is already saved, the call goes on, and the sysop finds in the
// log which file the system refused and why, with the score to post by
// hand. The lock is given back first, so no other node waits meanwhile.
bool NotPosted(ExclusiveFileLock& lock, const FileFailure& failure, int32_t total) {
  lock.Release();
  DoorLog(CutText("ERROR: Can't Update \"" + std::string(kTopTenName) + "\": " + failure.Text() + " (score " +
                  std::to_string(total) + " of " + UserRecord.Name + " not posted)"));
  return false;
}

// The lock and the temporary stand beside the table's real file, so that
// doors sharing one table through symbolic links wait for each other (and
// for the sysop's tool).
std::string TableLockName() { return BesideFile(LinkTarget(kTopTenName), kTopTenLockName); }

bool WriteTable(const TopTenTable& table) {
  return !WriteWholeFile(kTopTenName, kTopTenTempName, TableBytes(table)).has_value();
}

// An untrusted table is kept for the sysop beside the file it stood in (a
// shared table's target), under the name "TopTen.Bad", before a new table
// takes its place: nothing the door cannot read is thrown away.
std::optional<FileFailure> SetAside(const TopTenFault& fault) {
  const std::string table = LinkTarget(kTopTenName);
  const std::string kept = BesideFile(table, kTopTenBadName);
  if (std::rename(table.c_str(), kept.c_str()) != 0) return FailureOf("set aside", table, errno);
  DoorLog(CutText("ERROR: " + UntrustedText(fault) + ": kept as \"" + kept + "\", a new table started"));
  return std::nullopt;
}

// Every entry of `name` out of the table, the places below moving up; true
// when one stood there.
bool TakeOut(TopTenTable& table, const std::string& name) {
  if (name.empty()) return false;
  std::vector<TopTenEntry> kept;
  for (const TopTenEntry& entry : table) {
    if (!SameName(entry.Name, name)) kept.push_back(entry);
  }
  const bool removed = kept.size() < table.size();
  kept.resize(kTopTenPlaces);
  std::copy(kept.begin(), kept.end(), table.begin());
  return removed;
}

int PlaceOf(const TopTenTable& table, const std::string& name) {
  if (name.empty()) return 0;
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    if (SameName(table[place - 1].Name, name)) return place;
  }
  return 0;
}

}  // namespace

std::optional<TopTenFault> TopTenFaultOf(std::string_view bytes) {
  bytes = bytes.substr(0, kTopTenFileSize);
  std::array<uint8_t, kTopTenFileSize> full{};
  std::copy(bytes.begin(), bytes.end(), full.begin());
  int32_t above = 0;
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    const uint8_t* entry = &full[static_cast<std::size_t>(place - 1) * kTopTenEntrySize];
    const std::string at = "place " + std::to_string(place);
    if (entry[kNameAt] > kNameMax) {
      return TopTenFault{place, at + ": a name of " + std::to_string(entry[kNameAt]) + " characters (at most " +
                                    std::to_string(kNameMax) + ")"};
    }
    // Of a file cut short, only the bytes it has are judged: the missing
    // ones count as zero, as they always have.
    const std::size_t start = static_cast<std::size_t>(place - 1) * kTopTenEntrySize + kNameAt + 1;
    const std::size_t end = std::min(bytes.size(), start + entry[kNameAt]);
    const std::string name = start < end ? std::string(bytes.substr(start, end - start)) : std::string();
    const int32_t score = GetInt32(entry + kScoreAt);
    // A control character is no name's; 9Bh to 9Fh are code page 437's
    // glyphs, which an older table may hold and which the table's screens
    // leave out when they show it (ShownCallerName).
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
      return static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) == 0x7F;
    });
    if (control) return TopTenFault{place, at + ": a control byte in the name"};
    if (score < 0) return TopTenFault{place, at + ": a score below zero (" + std::to_string(score) + ")"};
    if (entry[kNameAt] == 0 && score != 0) {
      return TopTenFault{place, at + " has a score of " + std::to_string(score) + " and no name"};
    }
    if (place > 1 && score > above) {
      return TopTenFault{place, at + " (" + std::to_string(score) + ") stands above the score before it (" +
                                    std::to_string(above) + "): out of order"};
    }
    above = score;
  }
  return std::nullopt;
}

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
  TopTenFacts facts;
  return ReadTopTen(table, facts);
}

TopTenRead ReadTopTen(TopTenTable& table, TopTenFacts& facts) {
  FileFailure failure;
  return ReadTableFile(table, facts, failure);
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

void BookCompletedLevel(int16_t levelScore) {
  UserRecordData& user = UserRecord;
  const int32_t level = user.CurrentLevel;
  const bool known = level >= 1 && level <= LevelCount;
  if (known) EarnProgress(LevelTable[level].AwardedProgress);
  user.LevelsCompleted = WrappingAdd(user.LevelsCompleted, 1);
  // After the last level play starts over at level 1.
  user.CurrentLevel = known && level < LevelCount ? level + 1 : 1;
  user.TotalScore = WrappingAdd(user.TotalScore, levelScore);
}

bool CompleteLevel(int16_t levelScore) {
  BookCompletedLevel(levelScore);
  // The record is written before the table. A call that ends between the
  // two writes, even by SIGKILL, leaves a record that holds the level and a
  // table without the new total, which the caller's next log-on offers
  // again (the table is made from the records, never the other way round).
  // The other order could leave a table that credits a level the record
  // never got: the level would be lost for good.
  SaveUser();
  return UpdateTopTen();
}

bool UpdateTopTen(MissingTable missing) {
  const std::string lockName = TableLockName();
  ExclusiveFileLock lock(lockName);
  if (!lock.Held()) return NotPosted(lock, FailureOf("lock", lockName, lock.Error()), UserRecord.TotalScore);
  // The total as it stands in the file, not as this call last saw it: the
  // sysop may have reset or deleted the record since (the table's lock is
  // held, so the sysop's change of the table waits for this post, and a
  // change of the record made after this read is followed by its own).
  UserRecordData stored;
  FileFailure failure;
  switch (ReadStoredRecord(UserRecord.Name, stored, failure)) {
    case StoredRecord::Failed: return NotPosted(lock, failure, UserRecord.TotalScore);
    case StoredRecord::Gone:
      lock.Release();
      DoorLog(CutText("User \"" + UserRecord.Name + "\" is no longer in the user base: nothing posted to the top ten"));
      return true;
    case StoredRecord::Found: break;
  }
  TopTenTable table;
  TopTenFacts facts;
  const TopTenRead read = ReadTableFile(table, facts, failure);
  // Never written over: the entries it holds are not ours to lose.
  if (read == TopTenRead::Unreadable) return NotPosted(lock, failure, stored.TotalScore);
  // A missing table (or one the door cannot trust, which stands for none)
  // is made after a completed level, with ten empty entries when the total
  // stays out.
  const bool placed = PlaceInTopTen(table, stored.Name, stored.TotalScore);
  if (!placed && (read == TopTenRead::Read || missing == MissingTable::LeftMissing)) return true;
  if (read == TopTenRead::Untrusted) {
    if (const auto refused = SetAside(*facts.fault)) return NotPosted(lock, *refused, stored.TotalScore);
  }
  if (const auto refused = WriteWholeFile(kTopTenName, kTopTenTempName, TableBytes(table))) {
    return NotPosted(lock, *refused, stored.TotalScore);
  }
  return true;
}

TopTenReset ResetTopTen() {
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  return WriteTable(TopTenTable{}) ? TopTenReset::Done : TopTenReset::Failed;
}

namespace {

// The table read for a sysop's change, under its lock.
TopTenReset ReadForChange(TopTenTable& table, TopTenRead& read) {
  TopTenFacts facts;
  FileFailure failure;
  read = ReadTableFile(table, facts, failure);
  if (read == TopTenRead::Unreadable) return TopTenReset::Failed;
  if (read == TopTenRead::Untrusted) return TopTenReset::Untrusted;
  return TopTenReset::Done;
}

}  // namespace

TopTenReset RemoveFromTopTen(const std::string& name, bool& removed) {
  removed = false;
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  TopTenTable table;
  TopTenRead read = TopTenRead::Missing;
  const TopTenReset readable = ReadForChange(table, read);
  if (readable != TopTenReset::Done || read == TopTenRead::Missing) return readable;
  if (!TakeOut(table, name)) return TopTenReset::Done;
  if (!WriteTable(table)) return TopTenReset::Failed;
  removed = true;
  return TopTenReset::Done;
}

TopTenReset RepostInTopTen(const std::string& name, TopTenRepost& repost) {
  repost = TopTenRepost{};
  ExclusiveFileLock lock(TableLockName());
  if (!lock.Held()) return TopTenReset::Locked;
  TopTenTable table;
  TopTenRead read = TopTenRead::Missing;
  const TopTenReset readable = ReadForChange(table, read);
  if (readable != TopTenReset::Done) return readable;
  repost.before = repost.after = PlaceOf(table, name);
  UserRecordData stored;
  FileFailure failure;
  const StoredRecord record = ReadStoredRecord(name, stored, failure);
  if (record == StoredRecord::Failed) return TopTenReset::Failed;
  const TopTenTable original = table;
  TakeOut(table, name);
  if (record == StoredRecord::Found) PlaceInTopTen(table, stored.Name, stored.TotalScore);
  // Unchanged (a missing table with nothing to enter among them): not written.
  if (table == original) return TopTenReset::Done;
  if (!WriteTable(table)) return TopTenReset::Failed;
  repost.after = PlaceOf(table, name);
  repost.changed = true;
  return TopTenReset::Done;
}

bool (*LeagueTopTenHook)() = nullptr;

void ShowTopTen() {
  ShowAnsiFile("QW5.Ans");
  TopTenTable table;
  TopTenFacts facts;
  // A table the door did not write shows as ten empty places, never as
  // scores; the sysop reads in the log why.
  if (ReadTopTen(table, facts) == TopTenRead::Untrusted) {
    DoorLog(CutText("ERROR: " + UntrustedText(*facts.fault) + ": shown as empty"));
  }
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
