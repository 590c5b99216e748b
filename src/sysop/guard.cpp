/*
 * Shows what the log-in guard holds and lifts it from a name or an address. ShowGuard reads the
 * entries, drops the old ones, keeps those that match and prints them as text or JSON.
 * LiftGuardFrom leaves the removal to LiftGuard and prints how many entries went. When the guard
 * cannot be read or changed, both write the reason to the error stream and return kExitProblem
 * with nothing on the normal output.
 */
#include "sysop/guard.h"

#include <algorithm>

#include "shell/record_names.h"
#include "shell/log_in_guard.h"

namespace sysop {

namespace {

const char* KindText(char kind) {
  switch (kind) {
    case 'A': return "failures from the address";
    case 'P': return "failures at the name from the address";
    case 'N': return "failures at the name today";
    case 'K': return "log-ins of the name from the address";
    case 'R': return "new names from the address this hour";
    default: return "new names this hour";
  }
}

// An empty argument matches everything. An address must be equal as typed, while a name is
// compared by its CallerNameKey form. Entries without a name are kept out of that comparison, so
// an empty key cannot match them.
bool Matches(const GuardEntry& entry, const std::string& nameOrAddress) {
  if (nameOrAddress.empty()) return true;
  return entry.address == nameOrAddress || (!entry.name.empty() && entry.name == CallerNameKey(nameOrAddress));
}

}  // namespace

int ShowGuard(Output& output, const std::string& nameOrAddress) {
  std::vector<GuardEntry> entries;
  std::string problem;
  if (!ReadGuard(entries, problem)) {
    output.err << "quabbler-sysop: " << problem << "\n";
    return kExitProblem;
  }
  const int64_t now = WallMs();
  ForgetOld(entries, now);
  std::erase_if(entries, [&](const GuardEntry& entry) { return !Matches(entry, nameOrAddress); });
  if (output.json) output.out << "[";
  bool first = true;
  for (const GuardEntry& entry : entries) {
    // A time later than now, as after the clock was set back, counts as now and gives 0 rather
    // than a negative age. Milliseconds become whole seconds: 2500 gives 2.
    const long ago = static_cast<long>((now - std::min(entry.time, now)) / 1000);
    if (output.json) {
      output.out << (first ? "" : ",") << "\n  {\"kind\": " << JsonString(KindText(entry.kind))
                 << ", \"count\": " << entry.count << ", \"secondsAgo\": " << ago
                 << ", \"address\": " << JsonString(entry.address) << ", \"name\": " << JsonString(entry.name) << "}";
    } else {
      output.out << entry.count << " " << KindText(entry.kind);
      if (!entry.name.empty()) output.out << ", name " << Utf8Of(entry.name);
      // An address of "*" is left out of the text; the JSON form prints it as it is.
      if (!entry.address.empty() && entry.address != "*") output.out << ", address " << Utf8Of(entry.address);
      output.out << " (last " << ago << " s ago)\n";
    }
    first = false;
  }
  // When `first` is still true nothing was printed, so JSON closes as "[]" and the text form says
  // that nothing is held.
  if (output.json) output.out << (first ? "]\n" : "\n]\n");
  else if (first) output.out << "The guard holds nothing" << (nameOrAddress.empty() ? "" : " against that") << ".\n";
  return kExitOk;
}

int LiftGuardFrom(Output& output, const std::string& nameOrAddress) {
  int lifted = 0;
  std::string problem;
  if (!LiftGuard(nameOrAddress, lifted, problem)) {
    output.err << "quabbler-sysop: " << problem << "\n";
    return kExitProblem;
  }
  if (output.json) output.out << "{\"lifted\": " << lifted << "}\n";
  else output.out << "The guard lifted from " << Utf8Of(nameOrAddress) << ": " << lifted
                  << (lifted == 1 ? " entry" : " entries") << " forgotten.\n";
  return kExitOk;
}

}  // namespace sysop
