/*
 * Counts wrong passwords and new names per address and per name, and turns the counts into a
 * verdict for the next try. The rules work on a plain vector of entries with the time passed in;
 * the file functions wrap them through Change, which locks, reads, forgets old entries, applies
 * the rule and writes the whole file back. A log-in calls TakeLogInTry before its password is
 * checked and NoteRightPassword after a right one, so a call that drops in between stays counted
 * as a failure. PreviewLogInTry only reads, without the lock, so its answer can be out of date by
 * the time the try is taken.
 */
#include "shell/log_in_guard.h"

#include <algorithm>
#include <functional>

#include "platform/civil_days.h"
#include "platform/platform.h"
#include "shell/record_names.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/options.h"
#include "util/text.h"

const char* const kLogInGuardName = "Quabbler.Try";

namespace {

const char* const kLogInGuardLockName = "LogInTry.Lck";
const char* const kLogInGuardTempName = "Quabbler.Trt";
constexpr int64_t kHourMs = int64_t{60} * 60 * 1000;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kKnownAddressMs = 90 * kDayMs;
// A line holds a kind, two numbers, an address and a name key (each
// bounded where it is made); far more than any line needs.
constexpr std::size_t kGuardLineMax = 256;
const char* const kAllSources = "*";

// How long an entry lives after its time. TakeNewName and JudgeTry also work out their remaining
// waits from it, so a changed span changes what callers are told.
int64_t MemoryOf(char kind) {
  switch (kind) {
    case 'A': case 'R': case 'T': return kHourMs;
    case 'K': return kKnownAddressMs;
    default: return kDayMs;  // P, N
  }
}

// The entry's age, never negative: a time later than `now` gives 0, so the wait starts in full but
// cannot grow beyond it.
int64_t Since(const GuardEntry& entry, int64_t now) { return now - std::min(entry.time, now); }

// A template so that const and changeable vectors share one search. The pointer leads into the
// vector and dies when the vector grows or loses entries.
template <typename Entries>
auto* Find(Entries& entries, char kind, const std::string& address, const std::string& name) {
  for (auto& entry : entries)
    if (entry.kind == kind && entry.address == address && entry.name == name) return &entry;
  // The cast gives both returns the same deduced type; a bare nullptr would not compile with
  // `auto*`.
  return static_cast<decltype(&entries[0])>(nullptr);
}

int Count(const GuardEntry* entry) { return entry == nullptr ? 0 : entry->count; }

// The entry, made (count 0) when missing and there is room; null when full.
GuardEntry* Made(std::vector<GuardEntry>& entries, char kind, const std::string& address, const std::string& name,
                 int64_t now) {
  // Looked for before the size is checked, so an existing entry is still found when the guard is
  // full.
  if (GuardEntry* entry = Find(entries, kind, address, name)) return entry;
  if (entries.size() >= kGuardEntriesMax) return nullptr;
  entries.push_back(GuardEntry{kind, 0, now, address, name});
  return &entries.back();
}

// The backoff of a failures entry: what is left of its wait at `now`.
int64_t WaitLeft(const GuardEntry* entry, int64_t now) {
  if (entry == nullptr) return 0;
  // Three failures with the last 1500 ms ago: 4000 - 1500 leaves 2500 ms. Once the age passes the
  // wait the result is 0.
  return std::max<int64_t>(0, WaitAfterFailures(entry->count) - Since(*entry, now));
}

bool DecimalField(const std::string& text, int64_t& value) {
  // Eighteen digits always fit in an int64_t, so stoll cannot throw on a damaged file. Signs and
  // spaces are refused too.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoll(text);
  return true;
}

bool KnownKind(const std::string& field) { return field.size() == 1 && std::string("APNKRT").find(field[0]) != std::string::npos; }

// Which fields each kind has.
bool FieldsFit(char kind, const std::string& address, const std::string& name) {
  const bool needsName = kind == 'P' || kind == 'N' || kind == 'K';
  const bool needsAddress = kind != 'N';
  // Each field must be filled exactly when its kind needs it: an N entry with an address is
  // refused just like an A entry without one.
  return address.empty() != needsAddress && name.empty() != needsName;
}

bool ControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// An address or a name as the file holds them: bounded, no control bytes
// (names and addresses are cleaned of them where they come in).
bool CleanField(const std::string& field) {
  return field.size() <= kGuardLineMax / 2 && std::none_of(field.begin(), field.end(), ControlByte);
}

// A field written to the file: never a tab or a line's end of its own.
std::string Field(const std::string& text) {
  // Cut to the same 128 bytes that CleanField accepts, so that a long field does not make the next
  // read drop the line.
  std::string field = text.substr(0, kGuardLineMax / 2);
  std::replace_if(field.begin(), field.end(), ControlByte, ' ');
  return field;
}

TryVerdict Verdict(TryVerdict::Kind kind, int64_t waitMs, const std::string& why) { return TryVerdict{kind, waitMs, why}; }

// The entries under the lock, changed by `change` and written back whole
// when it says so. The reason in `problem` when the file was in the way.
bool Change(const std::function<bool(std::vector<GuardEntry>&, int64_t)>& change, std::string& problem) {
  // Held until the function returns, so reading, judging and writing are one step for the
  // processes that share the file.
  ExclusiveFileLock lock(kLogInGuardLockName);
  if (!lock.Held()) {
    problem = FailureOf("lock", kLogInGuardLockName, lock.Error()).Text();
    return false;
  }
  std::vector<GuardEntry> entries;
  if (!ReadGuard(entries, problem)) return false;
  const int64_t now = WallMs();
  const std::size_t before = entries.size();
  ForgetOld(entries, now);
  // `change` runs first in any case. A refused try therefore still writes the file when ForgetOld
  // has dropped something, and otherwise leaves it alone.
  if (!change(entries, now) && entries.size() == before) return true;
  if (const auto refused = WriteWholeFile(kLogInGuardName, kLogInGuardTempName, EncodeGuardEntries(entries))) {
    problem = refused->Text();
    return false;
  }
  return true;
}

int NewNameLimit(const char* option, int fallback) {
  const int32_t value = GetNumOption(option);
  // Zero is kept as a real limit, meaning no new names at all; a missing or negative option takes
  // the fallback.
  return value == kNoNumber || value < 0 ? fallback : value;
}

}  // namespace

std::vector<GuardEntry> DecodeGuardEntries(const std::string& bytes) {
  std::vector<GuardEntry> entries;
  for (const std::string& line : LinesOf(bytes)) {
    // A bad line is skipped by itself, so one damaged entry does not cost the others their counts.
    if (line.size() > kGuardLineMax) continue;
    const std::optional<std::vector<std::string>> fields = TabFields(line, 5);
    if (!fields) continue;
    const std::vector<std::string>& f = *fields;
    int64_t count = 0, time = 0;
    // Five fields exactly (the last takes the rest of the line, tabs and
    // all, and is refused for them).
    if (!CleanField(f[3]) || !CleanField(f[4])) continue;
    if (!KnownKind(f[0]) || !DecimalField(f[1], count) || !DecimalField(f[2], time) || !FieldsFit(f[0][0], f[3], f[4]))
      continue;
    // Capped before the cast, since a count of up to 18 digits would not fit an int, and it leaves
    // room for later increments.
    entries.push_back(GuardEntry{f[0][0], static_cast<int>(std::min<int64_t>(count, 1000000)), time, f[3], f[4]});
  }
  return entries;
}

std::string EncodeGuardEntries(const std::vector<GuardEntry>& entries) {
  std::string bytes;
  for (const GuardEntry& entry : entries)
    bytes += std::string(1, entry.kind) + "\t" + std::to_string(entry.count) + "\t" + std::to_string(entry.time) +
             "\t" + Field(entry.address) + "\t" + Field(entry.name) + "\n";
  return bytes;
}

int64_t WaitAfterFailures(int failures) {
  if (failures <= 0) return 0;
  // Returned before the shift, which would overflow for large counts. The seventh failure already
  // reaches the cap: 1000 << 6 is 64000, cut to 60000.
  if (failures > 7) return kLongestWaitMs;
  return std::min<int64_t>(int64_t{1000} << (failures - 1), kLongestWaitMs);
}

void ForgetOld(std::vector<GuardEntry>& entries, int64_t now) {
  // An entry exactly as old as its span is still kept, which is why the waits reported until an
  // entry is forgotten add 1 ms.
  std::erase_if(entries, [now](const GuardEntry& entry) { return Since(entry, now) > MemoryOf(entry.kind); });
}

TryVerdict JudgeTry(const std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                    int64_t now) {
  const GuardEntry* fromAddress = Find(entries, 'A', address, std::string());
  const GuardEntry* pair = Find(entries, 'P', address, nameKey);
  const GuardEntry* name = Find(entries, 'N', std::string(), nameKey);
  const bool known = Find(entries, 'K', address, nameKey) != nullptr;
  // The longer of the two waits counts, not their sum. A try at another name from the same address
  // still meets the address's own wait.
  int64_t wait = std::max(WaitLeft(fromAddress, now), WaitLeft(pair, now));
  // A count at the cap also means that `name` is not null, which the lines below rely on.
  if (!known && Count(name) >= kNameFailuresPerDay) {
    const int64_t untilForgotten = MemoryOf('N') - Since(*name, now) + 1;
    // Any live failure from this address is enough, even one at another name, as long as its A
    // entry is under an hour old.
    if (Count(fromAddress) > 0 || Count(pair) > 0)
      return Verdict(TryVerdict::Kind::Refused, untilForgotten, "too many wrong passwords at the name today");
    // Measured from the last counted try at the name from anywhere. If that was 60 s ago, 840000
    // ms are left, which the next check refuses; only in the spacing's last minute does it become
    // a plain wait.
    wait = std::max(wait, kCappedNameSpacingMs - Since(*name, now));
  }
  // The doubling waits stop at exactly 60000 ms, so only the spacing of a capped name gets past
  // this limit.
  if (wait > kLongestWaitMs) return Verdict(TryVerdict::Kind::Refused, wait, "too many wrong passwords");
  if (wait > 0) return Verdict(TryVerdict::Kind::Wait, wait, "");
  return Verdict(TryVerdict::Kind::Granted, 0, "");
}

// Judges and records in one go. A try that is told to wait changes nothing, so asking again early
// does not lengthen the wait.
TryVerdict TakeTry(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                   int64_t now) {
  const TryVerdict verdict = JudgeTry(entries, nameKey, address, now);
  if (verdict.kind != TryVerdict::Kind::Granted) return verdict;
  const bool known = Find(entries, 'K', address, nameKey) != nullptr;
  // Each comparison adds 0 or 1, giving the zero to three entries that this try would have to add.
  const std::size_t missing = (Find(entries, 'A', address, std::string()) == nullptr) +
                              (Find(entries, 'P', address, nameKey) == nullptr) +
                              (Find(entries, 'N', std::string(), nameKey) == nullptr);
  // A try that cannot be counted is not made, unless the owner's own place
  // makes it: a full guard never locks an owner out of their name.
  if (entries.size() + missing > kGuardEntriesMax && !known)
    return Verdict(TryVerdict::Kind::Busy, 0, "the guard file is full");
  // Room is made before the pointers below are collected: without it a push_back in a later Made
  // could move the vector and leave the earlier pointers dangling.
  entries.reserve(entries.size() + missing);
  for (GuardEntry* entry : {Made(entries, 'A', address, std::string(), now), Made(entries, 'P', address, nameKey, now),
                            Made(entries, 'N', std::string(), nameKey, now)}) {
    // Null only for a known address at a full guard: its try goes ahead and is counted in
    // whichever entries exist.
    if (entry == nullptr) continue;
    ++entry->count;
    // The new time restarts both the wait and the entry's span, so repeated failures keep a count
    // alive.
    entry->time = now;
  }
  return verdict;
}

// The P entry goes entirely, wiping earlier failures at this name from here, while A and N lose
// only this one try: an address with 3 failures keeps 2, so a right password at one name does not
// clear guesses made at others. KnowPlace comes last so that it can use the room just freed.
void GiveBackTry(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address,
                 int64_t now) {
  std::erase_if(entries, [&](const GuardEntry& entry) { return entry.kind == 'P' && entry.address == address && entry.name == nameKey; });
  for (GuardEntry* entry : {Find(entries, 'A', address, std::string()), Find(entries, 'N', std::string(), nameKey)})
    if (entry != nullptr && entry->count > 0) --entry->count;
  // An entry at zero would hold nobody back but would still take up one of the limited places.
  std::erase_if(entries, [](const GuardEntry& entry) { return (entry.kind == 'A' || entry.kind == 'N') && entry.count == 0; });
  KnowPlace(entries, nameKey, address, now);
}

void KnowPlace(std::vector<GuardEntry>& entries, const std::string& nameKey, const std::string& address, int64_t now) {
  // At a full guard a new place is not noted, and nobody is told.
  if (GuardEntry* place = Made(entries, 'K', address, nameKey, now)) {
    place->count = std::min(place->count + 1, 1000000);
    place->time = now;
  }
}

// Both limits and the room are checked before anything is counted, so a refusal uses up nothing
// for the address or for the total.
TryVerdict TakeNewName(std::vector<GuardEntry>& entries, const std::string& address, int perAddress, int inAll,
                       int64_t now) {
  const GuardEntry* fromAddress = Find(entries, 'R', address, std::string());
  const GuardEntry* everyone = Find(entries, 'T', std::string(kAllSources), std::string());
  // What is left of the hour (a whole hour where none began: a limit of 0).
  const auto hourLeft = [now](const GuardEntry* entry) {
    return entry == nullptr ? kHourMs : MemoryOf(entry->kind) - Since(*entry, now) + 1;
  };
  // With a limit of 0 this holds even for a missing entry, whose count is 0; hourLeft then has to
  // cope with null.
  if (Count(fromAddress) >= perAddress)
    return Verdict(TryVerdict::Kind::Refused, hourLeft(fromAddress),
                   DecimalText(perAddress) + " new names from the address this hour");
  if (Count(everyone) >= inAll)
    return Verdict(TryVerdict::Kind::Refused, hourLeft(everyone), DecimalText(inAll) + " new names this hour");
  const std::size_t missing = (fromAddress == nullptr) + (everyone == nullptr);
  if (entries.size() + missing > kGuardEntriesMax) return Verdict(TryVerdict::Kind::Busy, 0, "the guard file is full");
  // Needed for the same reason as in TakeTry. The room check above also ensures that neither Made
  // returns null, so the loop does not test for it.
  entries.reserve(entries.size() + missing);
  // The hour runs from the first new name of it.
  for (GuardEntry* entry : {Made(entries, 'R', address, std::string(), now), Made(entries, 'T', kAllSources, std::string(), now)})
    ++entry->count;
  return Verdict(TryVerdict::Kind::Granted, 0, "");
}

bool ReadGuard(std::vector<GuardEntry>& entries, std::string& problem) {
  std::string bytes;
  FileFailure failure;
  entries.clear();
  // The bound is the most entries times the longest line and its line end: 20000 * 257 = 5140000
  // bytes. A larger file is a failure, not an empty guard.
  switch (ReadWholeFile(kLogInGuardName, kGuardEntriesMax * (kGuardLineMax + 1), bytes, failure)) {
    // No file yet means no failures yet, which is a success with an empty list.
    case WholeRead::Missing: return true;
    case WholeRead::Failed: problem = failure.Text(); return false;
    case WholeRead::Read: break;
  }
  entries = DecodeGuardEntries(bytes);
  return true;
}

TryVerdict PreviewLogInTry(const std::string& name, const std::string& address) {
  std::vector<GuardEntry> entries;
  std::string problem;
  if (!ReadGuard(entries, problem)) return Verdict(TryVerdict::Kind::Busy, 0, problem);
  const int64_t now = WallMs();
  ForgetOld(entries, now);
  return JudgeTry(entries, CallerNameKey(name), address, now);
}

TryVerdict TakeLogInTry(const std::string& name, const std::string& address) {
  TryVerdict verdict;
  std::string problem;
  const bool changed = Change(
      [&](std::vector<GuardEntry>& entries, int64_t now) {
        verdict = TakeTry(entries, CallerNameKey(name), address, now);
        return verdict.kind == TryVerdict::Kind::Granted;
      },
      problem);
  // The verdict may already say Granted when the write fails, so it is dropped here: a try that
  // was not recorded must not go ahead.
  if (!changed) return Verdict(TryVerdict::Kind::Busy, 0, problem);
  return verdict;
}

void NoteRightPassword(const std::string& name, const std::string& address) {
  std::string problem;
  // Not written down: the try stays counted, which costs the owner a
  // second's wait at most, never the call.
  (void)Change(
      [&](std::vector<GuardEntry>& entries, int64_t now) {
        GiveBackTry(entries, CallerNameKey(name), address, now);
        return true;
      },
      problem);
}

void NoteOwnersPlace(const std::string& name, const std::string& address) {
  std::string problem;
  (void)Change(
      [&](std::vector<GuardEntry>& entries, int64_t now) {
        KnowPlace(entries, CallerNameKey(name), address, now);
        return true;
      },
      problem);
}

TryVerdict TakeNewNameFrom(const std::string& address) {
  TryVerdict verdict;
  std::string problem;
  const int perAddress = NewNameLimit("NewPerAddress", kNewNamesPerAddressPerHour);
  const int inAll = NewNameLimit("NewPerHour", kNewNamesPerHour);
  const bool changed = Change(
      [&](std::vector<GuardEntry>& entries, int64_t now) {
        verdict = TakeNewName(entries, address, perAddress, inAll, now);
        return verdict.kind == TryVerdict::Kind::Granted;
      },
      problem);
  // As in TakeLogInTry, a grant that did not reach the file is turned into Busy.
  if (!changed) return Verdict(TryVerdict::Kind::Busy, 0, problem);
  return verdict;
}

// The text is tried both as an address, exactly as typed, and as a name through its key. Finding
// nothing still returns true, with `lifted` at 0.
bool LiftGuard(const std::string& nameOrAddress, int& lifted, std::string& problem) {
  const std::string key = CallerNameKey(nameOrAddress);
  lifted = 0;
  return Change(
      [&](std::vector<GuardEntry>& entries, int64_t) {
        const std::size_t before = entries.size();
        std::erase_if(entries, [&](const GuardEntry& entry) {
          // T counts new names from everywhere, so it belongs to no single name or address and
          // stays, even when "*" is typed.
          if (entry.kind == 'K' || entry.kind == 'T') return false;
          // Without the test for an empty name, text whose key came out empty would match the A
          // and R entries of every address.
          return entry.address == nameOrAddress || (!entry.name.empty() && entry.name == key);
        });
        lifted = static_cast<int>(before - entries.size());
        return lifted > 0;
      },
      problem);
}

int64_t WallMs() {
  const platform::ClockReading now = platform::Sys().Now();
  // The clock reads hundredths, so times move in steps of 10 ms.
  return (platform::DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 +
          now.second) * 1000 + now.hundredths * 10;
}
