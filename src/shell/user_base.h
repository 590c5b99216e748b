// The user base "Quabbler.Usr": one 138-byte record per caller, no header;
// record k starts at byte 138 * k, and a trailing piece shorter than a
// record is not a record.
//
// Layout (little-endian):
//   0  65  Name            length byte + 64 characters (bytes past the
//                          length carry no meaning; written as zeros)
//   65  4  Progress        int32
//   69  4  CurrentLevel    int32
//   73  4  LevelsCompleted int32
//   77  4  TotalScore      int32
//   81  1  FirstOption     byte 0/1
//   82  1  ShowMessages    byte 0/1
//   83 40  KillCounts      20 x uint16, critter kinds 1 to 20
//  123 14  reserved        kept as read
//  137  1  LinePacing      byte 0/1
//
// A record is found by the caller's name without regard to case (one
// folding, util/name_fold.h): a caller named "Mary Lee" by a board and
// "MARY LEE" by a command line has one record, spelt as first stored.
//
// Several nodes share the file. Records are only appended or rewritten in
// place, one whole record per write; appends hold "UserBase.Lck"
// exclusively, so two nodes adding at once neither interleave nor add one
// name twice. The log-on's search and the save hold it too: a record being
// appended is seen whole or not at all. A save writes the caller's record
// as the call holds it only while the file still holds the record the call
// read; a record changed meanwhile (the sysop's reset, the caller on
// another node) keeps that change and gets what the call earned since
// (WithCallGains); a record that is gone is not written back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/file_rewrite.h"

constexpr int kUserRecordSize = 138;
// Kill counts a record holds, one a critter kind (the maps use the first
// ten: map_source.h).
constexpr int kKillSlots = 20;
constexpr std::size_t kUserNameMax = 64;

extern const char* const kUserBaseName;      // "Quabbler.Usr"
extern const char* const kUserBaseLockName;  // "UserBase.Lck"

struct UserRecordData {
  std::string Name;  // at most 64 characters
  int32_t Progress = 0;
  int32_t CurrentLevel = 1;
  int32_t LevelsCompleted = 0;
  int32_t TotalScore = 0;
  uint8_t FirstOption = 1;
  uint8_t ShowMessages = 1;
  std::array<uint16_t, kKillSlots> KillCounts{};  // [kind - 1]
  std::array<uint8_t, 14> Reserved{};
  uint8_t LinePacing = 0;

  bool operator==(const UserRecordData&) const = default;
};

// The caller's record in memory.
extern UserRecordData UserRecord;

// The record as its 138 bytes, and back.
std::array<uint8_t, kUserRecordSize> EncodeUserRecord(const UserRecordData& record);
UserRecordData DecodeUserRecord(const uint8_t* bytes);

// The key the caller's record is found by: CallerName cut to the 64
// characters a record can hold, so that a longer name still finds its own.
std::string UserKey();

// The start-up dialogue on row 23: finds the caller or adds a new record,
// then waits for a key.
void LogOnUser();
// True when the caller's record was found; it is then in UserRecord (a
// LinePacing other than 1 reads as 0). A missing user base is created
// empty. A user base that exists but cannot be locked, opened or read ends
// the call through DoorFatal: it is never taken for one without the caller.
bool FindUser();
// Fills UserRecord for a new caller and appends it, or takes the caller's
// record if another node added it meanwhile.
void AddUser();
// Writes UserRecord over the record of the same Name; a failure is fatal,
// and so is a record that is gone (the sysop deleted it: it is not written
// back). Holds "UserBase.Lck" while it finds, compares and writes, so that
// a record cannot move or change under it (the sysop's tool changes
// records under the same lock). A record changed since the call read it is
// written with this call's gains (WithCallGains), UserRecord then holding
// the same; the log says so.
void SaveUser();
// The same, for a call that is ending already: a failure is logged, and
// ends nothing. Installed as DoorFatalHook once the caller is logged on.
void SaveUserAtFatalEnd();

// A completed level's AwardedProgress: Progress is raised to it when
// higher, and the award is kept for a save that finds the record changed.
void EarnProgress(int32_t award);

// The record a save writes when the file holds `now` instead of `read`,
// the record this call read (or last wrote) and has played on to `played`;
// `awardEarned` is the highest award of the levels completed since, if any.
// Field by field:
//   Name, reserved bytes      now's (the spelling first stored)
//   Progress                  now's, raised to the award earned
//   LevelsCompleted,          now's plus what the call added (played - read),
//   TotalScore, KillCounts    wrapping as the door's counters do
//   CurrentLevel and the      now's when it differs from read's (the change
//   three options             stands), otherwise played's
UserRecordData WithCallGains(const UserRecordData& now, const UserRecordData& read, const UserRecordData& played,
                             std::optional<int32_t> awardEarned);

// The sysop's side of the file: reading it whole and changing one caller's
// record while nodes play. Nothing here shows or ends anything; results say
// what happened and leave errno as the failing operation set it.
// Busy: another process kept "UserBase.Lck" for the whole wait.
enum class UserBaseRead { Read, Missing, Unreadable, Busy };
struct UserBaseContents {
  std::vector<UserRecordData> records;  // every whole record, in file order
  int32_t length = 0;                   // of the file, in bytes
};
// Reads under "UserBase.Lck", so that no record is seen half rewritten.
UserBaseRead ReadUserBase(UserBaseContents& contents);

// The record of `name` (the first, found without regard to case: the one the
// door uses) as the file holds it now, read under "UserBase.Lck": what the
// top ten is given, so that a change the sysop made meanwhile is never
// undone there. Gone: no such record (deleted, or no user base at all);
// Failed: the lock or the file refused, `failure` says which and why.
enum class StoredRecord { Found, Gone, Failed };
StoredRecord ReadStoredRecord(const std::string& name, UserRecordData& record, FileFailure& failure);

enum class UserChange { Done, NotFound, Locked, Failed };
// Names are found without regard to case.
// The first record of `name` (the one the door uses) back to a new caller's
// progress, level, totals and kill counts; name and options are kept.
UserChange ResetUser(const std::string& name);
// Removes every record of `name`; the records after them move up, so the
// file stays a whole number of records. `removed` counts them.
UserChange DeleteUser(const std::string& name, int& removed);

// One caller's records split by case (kept from before names were found
// without regard to case), `split` in file order, as one record:
//   Name, options, reserved   the first record's (the one the door uses)
//   Progress, CurrentLevel    of the record with the highest Progress (the
//                             first of them on a tie)
//   LevelsCompleted,          the sums, held at the largest value the field
//   TotalScore, KillCounts    holds
UserRecordData MergedRecord(const std::vector<UserRecordData>& split);
// Every record of `name` made one (MergedRecord) in the first one's slot;
// the others are removed and the records after them move up. `records`
// counts the records of the name; with one, nothing is written. `merged` is
// the record that stands.
UserChange MergeUser(const std::string& name, UserRecordData& merged, int& records);

void ResetUserState();
