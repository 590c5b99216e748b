#include "shell/user_base.h"

#include <algorithm>

#include "door/door_state.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "door/reason.h"
#include "shell/record_bytes.h"
#include "util/file.h"
#include "util/file_update.h"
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
    if (record.Name == name) {
      result.status = Lookup::Found;
      result.record = std::move(record);
      result.offset = FilePosition(handle) - kUserRecordSize;
      return result;
    }
  }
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
// moves records while it holds that lock.
StoreFailure StoreUserRecord() {
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) return {"Can't Lock UserBase \"Quabbler.Usr\"!", SystemReason(kUserBaseLockName)};
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) return {"Can't Find/Open User File: \"Quabbler.Usr\"", UserBaseReason()};
  const LookupResult found = FindRecord(file.Handle(), CutText(UserRecord.Name, kUserNameMax));
  if (found.status == Lookup::ReadError) return {kUnreadableUserBase, UserBaseReason()};
  if (found.status == Lookup::NotFound)
    return {"User \"" + UserRecord.Name + "\" not found in userbase!",
            NamedReason(kUserBaseName, "the caller's record is gone")};
  FileSeek(file.Handle(), SeekFromStart, found.offset);
  const auto bytes = EncodeUserRecord(UserRecord);
  if (FileWrite(file.Handle(), bytes.data(), kUserRecordSize) != kUserRecordSize) {
    return {"Can't Write User File: \"Quabbler.Usr\"", UserBaseReason()};
  }
  return {};
}

}  // namespace

void SaveUser() {
  // The file and the lock are given back (inside StoreUserRecord) before the
  // fatal exit, which can take a while on a slow line.
  const StoreFailure failure = StoreUserRecord();
  if (failure.message.empty()) return;
  DoorFatalHook = nullptr;  // it would only fail again
  DoorFatal(failure.message, failure.reason);
}

void SaveUserAtFatalEnd() {
  const StoreFailure failure = StoreUserRecord();
  if (!failure.message.empty()) DoorLogError(CutText("ERROR: " + failure.message), ReasonLine(failure.reason));
}

UserBaseRead ReadUserBase(UserBaseContents& contents) {
  contents = UserBaseContents{};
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

UserChange DeleteUser(const std::string& name, int& removed) {
  removed = 0;
  ExclusiveFileLock lock(kUserBaseLockName);
  if (!lock.Held()) return UserChange::Locked;
  OpenFile file(FileOpen(kUserBaseName, ModeReadWriteShared));
  if (!file.IsOpen()) return UserChange::Failed;
  const int32_t length = FileLength(file.Handle());
  if (length < 0) return UserChange::Failed;

  // The records are written back in place from the first one removed, and
  // the file cut after the last: the file keeps its owner, its mode and any
  // link a sysop made, and a trailing piece is kept after the records.
  std::vector<uint8_t> kept;
  int32_t firstRemoved = -1;
  for (int32_t at = 0; at + kUserRecordSize <= length; at += kUserRecordSize) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    if (FileRead(file.Handle(), bytes.data(), kUserRecordSize) != kUserRecordSize) return UserChange::Failed;
    if (DecodeUserRecord(bytes.data()).Name == name) {
      ++removed;
      if (firstRemoved < 0) firstRemoved = at;
    } else if (firstRemoved >= 0) {
      kept.insert(kept.end(), bytes.begin(), bytes.end());
    }
  }
  if (removed == 0) return UserChange::NotFound;
  const int32_t trailing = length % kUserRecordSize;
  std::vector<uint8_t> piece(static_cast<std::size_t>(trailing));
  if (trailing > 0 && FileRead(file.Handle(), piece.data(), static_cast<uint16_t>(trailing)) != trailing) {
    return UserChange::Failed;
  }
  kept.insert(kept.end(), piece.begin(), piece.end());

  FileSeek(file.Handle(), SeekFromStart, firstRemoved);
  for (std::size_t at = 0; at < kept.size(); at += kUserRecordSize) {
    const auto count = static_cast<uint16_t>(std::min<std::size_t>(kUserRecordSize, kept.size() - at));
    if (FileWrite(file.Handle(), kept.data() + at, count) != count) return UserChange::Failed;
  }
  return FileTruncate(file.Handle(), firstRemoved + static_cast<int32_t>(kept.size())) ? UserChange::Done
                                                                                       : UserChange::Failed;
}

void ResetUserState() { UserRecord = UserRecordData{}; }
