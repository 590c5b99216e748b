#include "shell/user_base.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "door/backspace.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "door/reason.h"
#include "shell/record_bytes.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/name_fold.h"
#include "util/text.h"

const char* const kUserBaseName = "Quabbler.Usr";
const char* const kUserBaseLockName = "UserBase.Lck";

UserRecordData UserRecord;

namespace {

// Field offsets within the record.
constexpr int kNameAt = 0;
constexpr int kProgressAt = 65;
constexpr int kCurrentLevelAt = 69;
constexpr int kLevelsCompletedAt = 73;
constexpr int kTotalScoreAt = 77;
constexpr int kFirstOptionAt = 81;
constexpr int kShowMessagesAt = 82;
constexpr int kKillCountsAt = 83;
constexpr int kReservedAt = 123;
constexpr int kLinePacingAt = 137;

enum class Lookup { Found, NotFound, ReadError };

struct LookupResult {
  Lookup status = Lookup::NotFound;
  UserRecordData record;
  int32_t offset = -1;  // where the record found starts
};

// Reads whole records from the start of the file until one carries `name`.
// A short read at the end is the trailing piece, not a record; a short read
// anywhere else is a read error, which must never pass for "not found".
LookupResult FindRecord(FileHandle handle, const std::string& name) {
  LookupResult result;
  FileSeek(handle, SeekFromStart, 0);
  for (;;) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    const uint16_t got = FileRead(handle, bytes.data(), kUserRecordSize);
    if (got < kUserRecordSize) {
      result.status = FileAtEnd(handle) ? Lookup::NotFound : Lookup::ReadError;
      return result;
    }
    UserRecordData record = DecodeUserRecord(bytes.data());
    if (SameName(record.Name, name)) {
      result.status = Lookup::Found;
      result.record = std::move(record);
      result.offset = FilePosition(handle) - kUserRecordSize;
      return result;
    }
  }
}

// The caller's record as the user base held it when this call last read or
// wrote it (none before the log-on), and the highest AwardedProgress of the
// levels completed since: a save that finds the record changed meanwhile
// (the sysop's reset, the caller on another node) applies to it only what
// this call earned.
std::optional<UserRecordData> RecordAsRead;
std::optional<int32_t> AwardSinceRead;

void TakeAsRead(const UserRecordData& stored) {
  RecordAsRead = stored;
  AwardSinceRead.reset();
}

// Signed 32-bit sums and differences wrap as the record's integers always
// have; 16-bit kill counts likewise.
int32_t Wrapping(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t WithGain(int32_t now, int32_t read, int32_t played) {
  return Wrapping(static_cast<int64_t>(now) + (static_cast<int64_t>(played) - read));
}

// A setting or a place (not a sum): a change in the file stands; otherwise
// this call's value is taken.
template <typename T>
T ChangedOrPlayed(const T& now, const T& read, const T& played) {
  return now != read ? now : played;
}

void NormaliseLinePacing(UserRecordData& record) {
  if (record.LinePacing != 1) record.LinePacing = 0;
}

UserRecordData NewUserRecord() {
  UserRecordData record;
  record.Name = UserKey();
  return record;
}

const char* const kUnreadableUserBase = "Can't Read UserBase \"Quabbler.Usr\"!";

// The fatal exit shows the error to the caller and logs it, which can take
// a while on a slow line: the lock and the file are given back first, so
// that no other node waits for them meanwhile.
[[noreturn]] void FatalUnlocked(ExclusiveFileLock& lock, OpenFile& file, const std::string& message,
                                const std::string& reason) {
  file.Close();
  lock.Release();
  DoorFatal(message, reason);
}

// The user base's reason when it cannot be opened, read or written.
std::string UserBaseReason() { return SystemReason(kUserBaseName); }

}  // namespace

std::array<uint8_t, kUserRecordSize> EncodeUserRecord(const UserRecordData& record) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  PutText(&bytes[kNameAt], record.Name, kUserNameMax);
  PutInt32(&bytes[kProgressAt], record.Progress);
  PutInt32(&bytes[kCurrentLevelAt], record.CurrentLevel);
  PutInt32(&bytes[kLevelsCompletedAt], record.LevelsCompleted);
  PutInt32(&bytes[kTotalScoreAt], record.TotalScore);
  bytes[kFirstOptionAt] = record.FirstOption;
  bytes[kShowMessagesAt] = record.ShowMessages;
  for (int kind = 0; kind < kKillSlots; ++kind) PutUint16(&bytes[kKillCountsAt + 2 * kind], record.KillCounts[kind]);
  for (std::size_t i = 0; i < record.Reserved.size(); ++i) bytes[kReservedAt + i] = record.Reserved[i];
  bytes[kLinePacingAt] = record.LinePacing;
  return bytes;
}

UserRecordData DecodeUserRecord(const uint8_t* bytes) {
  UserRecordData record;
  record.Name = GetText(&bytes[kNameAt], kUserNameMax);
  record.Progress = GetInt32(&bytes[kProgressAt]);
  record.CurrentLevel = GetInt32(&bytes[kCurrentLevelAt]);
  record.LevelsCompleted = GetInt32(&bytes[kLevelsCompletedAt]);
  record.TotalScore = GetInt32(&bytes[kTotalScoreAt]);
  record.FirstOption = bytes[kFirstOptionAt];
  record.ShowMessages = bytes[kShowMessagesAt];
  for (int kind = 0; kind < kKillSlots; ++kind) record.KillCounts[kind] = GetUint16(&bytes[kKillCountsAt + 2 * kind]);
  for (std::size_t i = 0; i < record.Reserved.size(); ++i) record.Reserved[i] = bytes[kReservedAt + i];
  record.LinePacing = bytes[kLinePacingAt];
  return record;
}

std::string UserKey() { return CutText(CallerName, kUserNameMax); }

void LogOnUser() {
  const int nameLength = static_cast<int>(CallerName.size());
  DoorGotoXY(1, 23);
  DoorWrite(CutText("\x1b[33;1;40mSearching for \"" + CallerName + "\""));
  if (!FindUser()) {
    DoorBackspace(nameLength + 16);
    DoorWrite(CutText("\"" + CallerName + "\" not found in user base. Adding to UserBase..."));
    AddUser();
    DoorBackspace(nameLength + 48);
  } else {
    DoorBackspace(nameLength + 16);
  }
  DoorWrite("Press Any Key...");
  DoorWaitKey();
}

bool FindUser() {
  if (!FileExists(kUserBaseName)) {
    // The first caller of a board starts the user base; AddUser fills it.
    CreateFileIfMissing(kUserBaseName);
    return false;
  }
  // Read under the lock that every writer holds. Another node's append
  // makes the file grow a page at a time, so a read without it can meet
  // the first bytes of a record that is being written: a short read that is
  // not the end of the file, which would pass for an unreadable user base.
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) DoorFatal("Can't Lock UserBase \"Quabbler.Usr\"!", SystemReason(kUserBaseLockName));
  OpenFile file(FileOpen(kUserBaseName, ModeCompatibleReadWrite));
  if (!file.IsOpen()) FatalUnlocked(lock, file, "Can't Find/Open UserBase!", UserBaseReason());
  LookupResult found = FindRecord(file.Handle(), UserKey());
  const std::string readReason = found.status == Lookup::ReadError ? UserBaseReason() : std::string();
  file.Close();
  lock.Release();
  if (found.status == Lookup::ReadError) DoorFatal(kUnreadableUserBase, readReason);
  if (found.status == Lookup::NotFound) return false;
  TakeAsRead(found.record);
  UserRecord = std::move(found.record);
  NormaliseLinePacing(UserRecord);
  return true;
}

void AddUser() {
  UserRecord = NewUserRecord();
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) DoorFatal("Can't Lock UserBase \"Quabbler.Usr\"!", SystemReason(kUserBaseLockName));
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) FatalUnlocked(lock, file, "Can't Find/Open UserBase!", UserBaseReason());

  // Another node may have added this caller since FindUser looked.
  LookupResult found = FindRecord(file.Handle(), UserRecord.Name);
  if (found.status == Lookup::ReadError) FatalUnlocked(lock, file, kUnreadableUserBase, UserBaseReason());
  if (found.status == Lookup::Found) {
    TakeAsRead(found.record);
    UserRecord = std::move(found.record);
    NormaliseLinePacing(UserRecord);
    return;
  }

  // A trailing piece (a write cut short) would shift every later record off
  // its 138-byte slot; the new record takes the slot the piece began.
  const int32_t length = FileLength(file.Handle());
  FileSeek(file.Handle(), SeekFromStart, length - length % kUserRecordSize);
  const auto bytes = EncodeUserRecord(UserRecord);
  if (FileWrite(file.Handle(), bytes.data(), kUserRecordSize) != kUserRecordSize) {
    FatalUnlocked(lock, file, "Can't Write UserBase \"Quabbler.Usr\"!", UserBaseReason());
  }
  TakeAsRead(UserRecord);
}

void EarnProgress(int32_t award) {
  if (award > UserRecord.Progress) UserRecord.Progress = award;
  if (!AwardSinceRead || award > *AwardSinceRead) AwardSinceRead = award;
}

UserRecordData WithCallGains(const UserRecordData& now, const UserRecordData& read, const UserRecordData& played,
                             std::optional<int32_t> awardEarned) {
  UserRecordData merged = now;  // the name as stored, and the reserved bytes
  if (awardEarned && *awardEarned > merged.Progress) merged.Progress = *awardEarned;
  merged.LevelsCompleted = WithGain(now.LevelsCompleted, read.LevelsCompleted, played.LevelsCompleted);
  merged.TotalScore = WithGain(now.TotalScore, read.TotalScore, played.TotalScore);
  for (int kind = 0; kind < kKillSlots; ++kind) {
    merged.KillCounts[kind] =
        static_cast<uint16_t>(now.KillCounts[kind] + (played.KillCounts[kind] - read.KillCounts[kind]));
  }
  merged.CurrentLevel = ChangedOrPlayed(now.CurrentLevel, read.CurrentLevel, played.CurrentLevel);
  merged.FirstOption = ChangedOrPlayed(now.FirstOption, read.FirstOption, played.FirstOption);
  merged.ShowMessages = ChangedOrPlayed(now.ShowMessages, read.ShowMessages, played.ShowMessages);
  merged.LinePacing = ChangedOrPlayed(now.LinePacing, read.LinePacing, played.LinePacing);
  return merged;
}

namespace {

// What failed, for the fatal exit or the log: the message, and its reason
// worked out before the file is closed (closing can change the system's
// error). An empty message: nothing failed.
struct StoreFailure {
  std::string message;
  std::string reason;
};

// Writes UserRecord in place, under the user base's lock: the sysop's tool
// moves and changes records while it holds that lock. The record is written
// as this call holds it only while the file still holds the record the call
// read: a change made meanwhile (the sysop's reset, the caller on another
// node) stands, and gets what this call earned since (WithCallGains), which
// UserRecord then holds too. A record that is gone (the sysop deleted it)
// is not written back. `merged` says whether a changed record was written.
StoreFailure StoreUserRecord(bool& merged) {
  merged = false;
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) return {"Can't Lock UserBase \"Quabbler.Usr\"!", SystemReason(kUserBaseLockName)};
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) return {"Can't Find/Open User File: \"Quabbler.Usr\"", UserBaseReason()};
  const LookupResult found = FindRecord(file.Handle(), CutText(UserRecord.Name, kUserNameMax));
  if (found.status == Lookup::ReadError) return {kUnreadableUserBase, UserBaseReason()};
  if (found.status == Lookup::NotFound)
    return {"User \"" + UserRecord.Name + "\" not found in userbase!",
            NamedReason(kUserBaseName, "the caller's record is gone (deleted while on line?); this call's play "
                                       "since its last save is not written back")};
  const bool changed = RecordAsRead && !(found.record == *RecordAsRead);
  const UserRecordData record =
      changed ? WithCallGains(found.record, *RecordAsRead, UserRecord, AwardSinceRead) : UserRecord;
  FileSeek(file.Handle(), SeekFromStart, found.offset);
  const auto bytes = EncodeUserRecord(record);
  if (FileWrite(file.Handle(), bytes.data(), kUserRecordSize) != kUserRecordSize) {
    return {"Can't Write User File: \"Quabbler.Usr\"", UserBaseReason()};
  }
  merged = changed;
  TakeAsRead(record);
  UserRecord = record;
  NormaliseLinePacing(UserRecord);
  return {};
}

void LogMerged(bool merged) {
  if (merged) {
    DoorLog(CutText("User \"" + UserRecord.Name +
                    "\" was changed in the user base during the call: what the call earned since is added to it"));
  }
}

}  // namespace

void SaveUser() {
  // The file and the lock are given back (inside StoreUserRecord) before the
  // fatal exit, which can take a while on a slow line.
  bool merged = false;
  const StoreFailure failure = StoreUserRecord(merged);
  LogMerged(merged);
  if (failure.message.empty()) return;
  DoorFatalHook = nullptr;  // it would only fail again
  DoorFatal(failure.message, failure.reason);
}

void SaveUserAtFatalEnd() {
  bool merged = false;
  const StoreFailure failure = StoreUserRecord(merged);
  LogMerged(merged);
  if (!failure.message.empty()) DoorLogError(CutText("ERROR: " + failure.message), ReasonLine(failure.reason));
}

UserBaseRead ReadUserBase(UserBaseContents& contents) {
  contents = UserBaseContents{};
  // Under the lock every writer holds, so that no record is seen half
  // rewritten. The lock file is not made here: a look by the sysop as
  // another user must not leave one the door's user cannot open. Without a
  // lock file no node has written yet, so the file is read as it stands.
  ExclusiveFileLock lock(kUserBaseLockName, ExclusiveFileLock::kDefaultWaitMs, ExclusiveFileLock::LockFile::Existing);
  if (!lock.Held() && lock.Error() == EWOULDBLOCK) return UserBaseRead::Busy;
  OpenFile file(FileOpen(kUserBaseName, ModeReadShared));
  if (!file.IsOpen()) return FileExists(kUserBaseName) ? UserBaseRead::Unreadable : UserBaseRead::Missing;
  contents.length = FileLength(file.Handle());
  if (contents.length < 0) return UserBaseRead::Unreadable;
  for (int32_t at = 0; at + kUserRecordSize <= contents.length; at += kUserRecordSize) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    if (FileRead(file.Handle(), bytes.data(), kUserRecordSize) != kUserRecordSize) return UserBaseRead::Unreadable;
    contents.records.push_back(DecodeUserRecord(bytes.data()));
  }
  return UserBaseRead::Read;
}

StoredRecord ReadStoredRecord(const std::string& name, UserRecordData& record, FileFailure& failure) {
  // A directory in its place opens for reading and reads as empty: it must
  // not pass for a user base without the caller.
  if (const char* notPlain = NotARegularFile(kUserBaseName)) {
    if (std::string(notPlain) == "no such file") return StoredRecord::Gone;
    failure = FileFailure{"read", kUserBaseName, notPlain};
    return StoredRecord::Failed;
  }
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) {
    failure = FailureOf("lock", kUserBaseLockName, lock.Error());
    return StoredRecord::Failed;
  }
  OpenFile file(FileOpen(kUserBaseName, ModeReadShared));
  if (!file.IsOpen()) {
    if (!FileExists(kUserBaseName)) return StoredRecord::Gone;
    failure = FailureOf("read", kUserBaseName, errno);
    return StoredRecord::Failed;
  }
  const LookupResult found = FindRecord(file.Handle(), CutText(name, kUserNameMax));
  switch (found.status) {
    case Lookup::NotFound: return StoredRecord::Gone;
    case Lookup::ReadError: failure = FailureOf("read", kUserBaseName, errno); return StoredRecord::Failed;
    case Lookup::Found: break;
  }
  record = found.record;
  return StoredRecord::Found;
}

UserChange ResetUser(const std::string& name) {
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) return UserChange::Locked;
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) return UserChange::Failed;
  const LookupResult found = FindRecord(file.Handle(), name);
  if (found.status == Lookup::ReadError) return UserChange::Failed;
  if (found.status == Lookup::NotFound) return UserChange::NotFound;
  const UserRecordData fresh;
  UserRecordData record = found.record;
  record.Progress = fresh.Progress;
  record.CurrentLevel = fresh.CurrentLevel;
  record.LevelsCompleted = fresh.LevelsCompleted;
  record.TotalScore = fresh.TotalScore;
  record.KillCounts = fresh.KillCounts;
  FileSeek(file.Handle(), SeekFromStart, found.offset);
  const auto bytes = EncodeUserRecord(record);
  return FileWrite(file.Handle(), bytes.data(), kUserRecordSize) == kUserRecordSize ? UserChange::Done
                                                                                      : UserChange::Failed;
}

namespace {

using RecordBytes = std::array<uint8_t, kUserRecordSize>;

// The whole file, for a change that moves records: every whole record and
// the trailing piece after them.
struct AllRecords {
  std::vector<RecordBytes> records;
  std::vector<uint8_t> piece;
};

bool ReadAllRecords(FileHandle handle, AllRecords& all) {
  const int32_t length = FileLength(handle);
  if (length < 0) return false;
  FileSeek(handle, SeekFromStart, 0);
  for (int32_t at = 0; at + kUserRecordSize <= length; at += kUserRecordSize) {
    RecordBytes bytes{};
    if (FileRead(handle, bytes.data(), kUserRecordSize) != kUserRecordSize) return false;
    all.records.push_back(bytes);
  }
  all.piece.resize(static_cast<std::size_t>(length % kUserRecordSize));
  const auto trailing = static_cast<uint16_t>(all.piece.size());
  return trailing == 0 || FileRead(handle, all.piece.data(), trailing) == trailing;
}

// Writes `all` over the file from record `from` on and cuts the file after
// it. Written in place, not through a new file: the file keeps its owner,
// its mode and any link a sysop made, and a trailing piece is kept after
// the records.
UserChange WriteRecordsFrom(FileHandle handle, const AllRecords& all, std::size_t from) {
  FileSeek(handle, SeekFromStart, static_cast<int32_t>(from * kUserRecordSize));
  for (std::size_t i = from; i < all.records.size(); ++i) {
    if (FileWrite(handle, all.records[i].data(), kUserRecordSize) != kUserRecordSize) return UserChange::Failed;
  }
  const auto trailing = static_cast<uint16_t>(all.piece.size());
  if (trailing > 0 && FileWrite(handle, all.piece.data(), trailing) != trailing) return UserChange::Failed;
  const auto length = static_cast<int32_t>(all.records.size() * kUserRecordSize + all.piece.size());
  return FileTruncate(handle, length) ? UserChange::Done : UserChange::Failed;
}

bool NamedIn(const RecordBytes& bytes, const std::string& name) {
  return SameName(DecodeUserRecord(bytes.data()).Name, name);
}

// A sum of the sysop's merge: it saturates, so that two large totals never
// turn into a negative one.
template <typename T>
T SaturatingSum(T a, T b) {
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  return static_cast<T>(std::clamp<int64_t>(sum, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The file open and read whole under the user base's lock, for `change`,
// which edits the records and says from which one on the file changes
// (nullopt: nothing to write, with the result to give).
template <typename Change>
UserChange RewriteUserBase(Change change) {
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) return UserChange::Locked;
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) return UserChange::Failed;
  AllRecords all;
  if (!ReadAllRecords(file.Handle(), all)) return UserChange::Failed;
  UserChange result = UserChange::Done;
  const std::optional<std::size_t> from = change(all.records, result);
  if (!from) return result;
  return WriteRecordsFrom(file.Handle(), all, *from);
}

}  // namespace

UserChange DeleteUser(const std::string& name, int& removed) {
  removed = 0;
  return RewriteUserBase([&](std::vector<RecordBytes>& records, UserChange& result) -> std::optional<std::size_t> {
    const auto first = std::find_if(records.begin(), records.end(), [&](const RecordBytes& r) { return NamedIn(r, name); });
    const std::size_t from = static_cast<std::size_t>(first - records.begin());
    const auto kept = std::remove_if(first, records.end(), [&](const RecordBytes& r) { return NamedIn(r, name); });
    removed = static_cast<int>(records.end() - kept);
    records.erase(kept, records.end());
    if (removed == 0) {
      result = UserChange::NotFound;
      return std::nullopt;
    }
    return from;
  });
}

UserRecordData MergedRecord(const std::vector<UserRecordData>& split) {
  UserRecordData merged = split.front();
  const UserRecordData* best = &split.front();
  for (std::size_t i = 1; i < split.size(); ++i) {
    const UserRecordData& other = split[i];
    if (other.Progress > best->Progress) best = &other;
    merged.LevelsCompleted = SaturatingSum(merged.LevelsCompleted, other.LevelsCompleted);
    merged.TotalScore = SaturatingSum(merged.TotalScore, other.TotalScore);
    for (int kind = 0; kind < kKillSlots; ++kind) {
      merged.KillCounts[kind] = SaturatingSum(merged.KillCounts[kind], other.KillCounts[kind]);
    }
  }
  merged.Progress = best->Progress;
  merged.CurrentLevel = best->CurrentLevel;
  return merged;
}

UserChange MergeUser(const std::string& name, UserRecordData& merged, int& records) {
  records = 0;
  return RewriteUserBase([&](std::vector<RecordBytes>& all, UserChange& result) -> std::optional<std::size_t> {
    std::vector<UserRecordData> split;
    std::size_t first = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!NamedIn(all[i], name)) continue;
      if (split.empty()) first = i;
      split.push_back(DecodeUserRecord(all[i].data()));
    }
    records = static_cast<int>(split.size());
    if (split.empty()) result = UserChange::NotFound;
    if (split.size() < 2) {
      if (!split.empty()) merged = split.front();
      return std::nullopt;
    }
    merged = MergedRecord(split);
    all[first] = EncodeUserRecord(merged);
    all.erase(std::remove_if(all.begin() + static_cast<std::ptrdiff_t>(first) + 1, all.end(),
                             [&](const RecordBytes& r) { return NamedIn(r, name); }),
              all.end());
    return first;
  });
}

void ResetUserState() {
  UserRecord = UserRecordData{};
  RecordAsRead.reset();
  AwardSinceRead.reset();
}
