// "Quabbler.Try" from any bytes: every entry decoded is one the file could
// hold (a known kind, the fields its kind has, no tab or line end inside a
// field), writes back to bytes that decode to the same entries, and the
// rules on them (a try, a new name, its give-back) never grow the entries
// past the guard's bound nor wait longer than the rules allow.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "shell/log_in_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<GuardEntry> entries = DecodeGuardEntries(bytes);
  FUZZ_CHECK(entries.size() <= size / 9 + 1, "more entries than lines could hold");
  for (const GuardEntry& entry : entries) {
    FUZZ_CHECK(std::string("APNKRT").find(entry.kind) != std::string::npos, "an unknown kind");
    for (const std::string* field : {&entry.address, &entry.name})
      FUZZ_CHECK(field->find_first_of("\t\n") == std::string::npos, "a tab or line end inside a field");
  }
  FUZZ_CHECK(DecodeGuardEntries(EncodeGuardEntries(entries)) == entries, "entries that do not survive a rewrite");
  const int64_t now = int64_t{1798800000} * 1000;
  ForgetOld(entries, now);
  const std::string name = entries.empty() || entries[0].name.empty() ? "ALICE" : entries[0].name;
  const std::string address = entries.empty() || entries[0].address.empty() ? "192.0.2.7" : entries[0].address;
  const std::size_t before = entries.size();
  const TryVerdict verdict = TakeTry(entries, name, address, now);
  FUZZ_CHECK(verdict.kind != TryVerdict::Kind::Wait || (verdict.waitMs > 0 && verdict.waitMs <= kLongestWaitMs),
             "a wait outside the rules");
  if (verdict.kind == TryVerdict::Kind::Granted) GiveBackTry(entries, name, address, now);
  // The limits from the input too, 0 among them (no new names at all).
  (void)TakeNewName(entries, address, size % 4, static_cast<int>(size % 3), now);
  FUZZ_CHECK(entries.size() <= std::max(before, kGuardEntriesMax), "the guard grew past its bound");
  return 0;
}
