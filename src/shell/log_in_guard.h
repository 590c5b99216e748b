// What guessing a password costs: "Quabbler.Try" in the door directory
// remembers the failed log-ins of each name and of each source address,
// one line each:
//
//   <N|A> TAB <failures> TAB <last failure, seconds> TAB <name or address> LF
//
// Each failure doubles the wait before the next try for that name and that
// address (1, 2, 4 ... 60 seconds); a name that fails kLockAfterFailures
// times in a row is locked for kLockSeconds after its last failure; a
// right password clears the name's count. An address's count is forgotten
// an hour after its last failure, a name's after a day. The file is small
// (at most kGuardEntriesMax lines, the oldest dropped first) and rewritten
// whole under "LogInTry.Lck".
//
// The times are the wall clock's, the one clock that calls of different
// processes and days share; a clock set back only makes a wait end sooner
// or later, never lets one grow without end (a failure "in the future"
// counts as now).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kLogInGuardName;  // "Quabbler.Try"

constexpr int kLockAfterFailures = 10;
constexpr int64_t kLockSeconds = 15 * 60;
constexpr int64_t kLongestWaitSeconds = 60;
constexpr std::size_t kGuardEntriesMax = 4096;

struct GuardEntry {
  char kind = 'N';  // 'N' a name, 'A' an address
  int failures = 0;
  int64_t last = 0;  // seconds on the wall clock
  std::string key;   // the name's CallerNameKey, or the address
  bool operator==(const GuardEntry&) const = default;
};

std::vector<GuardEntry> DecodeGuardEntries(const std::string& bytes);
std::string EncodeGuardEntries(const std::vector<GuardEntry>& entries);

// The wait after `failures` failures: 0, then 1, 2, 4 ... seconds, at most
// kLongestWaitSeconds.
int64_t WaitAfterFailures(int failures);

struct LogInCost {
  int64_t waitSeconds = 0;    // before the next try may be made
  int64_t lockedSeconds = 0;  // the name stays locked this long (0: not locked)
};
// What a try at `name` from `address` costs now.
LogInCost LogInCostFor(const std::string& name, const std::string& address);

// A wrong password for `name` from `address`.
void NoteLogInFailure(const std::string& name, const std::string& address);
// The right password for `name`.
void NoteLogInSuccess(const std::string& name);

// Seconds on the wall clock (the platform's), from 1970 in local time.
int64_t WallSeconds();
