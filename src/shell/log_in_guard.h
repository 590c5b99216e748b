// What guessing a password costs, and what new names a source may make:
// "Quabbler.Try" in the door directory, one line per entry:
//
//   <kind> TAB <count> TAB <time, ms> TAB <address> TAB <name key> LF
//
// kinds:  A  failures from an address, at any name        (forgotten 1 hour after the last)
//         P  failures at a name from an address            (1 day)
//         N  failures at a name from anywhere              (1 day)
//         K  an address the name's owner logged in from    (90 days after the last)
//         R  new names made from an address this hour      (the time is the hour's start)
//         T  new names made from anywhere this hour        (address "*")
//
// The rules, as the trusted log-ins have them (an owner is known by the
// place they come from, a stranger pays for every try):
// - Each failure doubles the wait before the next try from that address
//   and at that name from that address (1, 2, 4 ... 60 s). A wait longer
//   than a minute refuses the call with the time left.
// - The check and its record are one step: a try is counted as a failure
//   under the lock before its password is checked, and given back when the
//   password was right. So parallel calls wait their turn like one caller.
// - A name takes kNameFailuresPerDay failures a day from the addresses it
//   does not know. Past that, an address that failed already is refused
//   for the day, and a clean one may try once each kCappedNameSpacingMs:
//   at most kNameFailuresPerDay + 96 guesses a day at a name from any
//   number of addresses. An address the owner logged in from (K) is not
//   held by the name's count at all, only by its own failures: an
//   attacker's guesses never keep the owner out of their own places.
// - Entries are forgotten when their time is up, never evicted: a file
//   with kGuardEntriesMax entries takes no new ones (a try that would need
//   one is refused as busy; the known addresses' tries go on).
//
// The times are the wall clock's in milliseconds, the one clock that calls
// of different processes and days share; a time "in the future" (a clock
// set back) counts as now, so no wait grows without end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern const char* const kLogInGuardName;  // "Quabbler.Try"

constexpr int kNameFailuresPerDay = 20;
constexpr int64_t kCappedNameSpacingMs = int64_t{15} * 60 * 1000;
constexpr int64_t kLongestWaitMs = 60 * 1000;
constexpr std::size_t kGuardEntriesMax = 20000;
// New names an hour, unless the door's options say otherwise
// (/NewPerAddress:n, /NewPerHour:n).
constexpr int kNewNamesPerAddressPerHour = 3;
constexpr int kNewNamesPerHour = 30;

struct GuardEntry {
  char kind = 'A';
  int count = 0;
  int64_t time = 0;     // ms on the wall clock
  std::string address;  // empty for N
  std::string name;     // the name's CallerNameKey; empty for A, R and T
  bool operator==(const GuardEntry&) const = default;
};

std::vector<GuardEntry> DecodeGuardEntries(const std::string& bytes);
std::string EncodeGuardEntries(const std::vector<GuardEntry>& entries);

// The wait after `failures` failures: 0, then 1, 2, 4 ... s, at most
// kLongestWaitMs.
int64_t WaitAfterFailures(int failures);

struct TryVerdict {
  enum class Kind { Granted, Wait, Refused, Busy } kind = Kind::Granted;
  int64_t waitMs = 0;  // Wait and Refused: until the next try may be made
  std::string why;     // Refused and Busy: for the log
};

// The rules on the entries (forgotten ones already gone), for a try at
// `nameKey` from `address` at `now`. `TakeTry` records the try as a failure
// when it is granted.
TryVerdict JudgeTry(const std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                    int64_t now);
TryVerdict TakeTry(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                   int64_t now);
// The try's password was right: its failure given back, the address known.
void GiveBackTry(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                 int64_t now);
void KnowPlace(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address, int64_t now);
// A new name from `address`: granted and counted, or refused.
TryVerdict TakeNewName(std::vector<GuardEntry>& entries, const std::string& address, int perAddress, int inAll,
                       int64_t now);
// The entries whose time is up at `now` gone.
void ForgetOld(std::vector<GuardEntry>& entries, int64_t now);

// The same on the file, each one step under "LogInTry.Lck". A guard that
// cannot be read or written refuses the try as busy (with the reason):
// guessing is never free because a file is in the way.
TryVerdict PreviewLogInTry(const std::string& name, const std::string& address);
TryVerdict TakeLogInTry(const std::string& name, const std::string& address);
void NoteRightPassword(const std::string& name, const std::string& address);
// A name made from `address`: the place is its owner's (K).
void NoteOwnersPlace(const std::string& name, const std::string& address);
TryVerdict TakeNewNameFrom(const std::string& address);

// For the sysop: the entries now, and the guard lifted from a name (as
// typed) or an address: its failures forgotten (the known addresses stay).
// False, with `problem`, when the file could not be read or written.
bool ReadGuard(std::vector<GuardEntry>& entries, std::string& problem);
bool LiftGuard(const std::string& nameOrAddress, int& lifted, std::string& problem);

// Milliseconds on the wall clock (the platform's), from 1970 in local time.
int64_t WallMs();
