#include "shell/log_in_guard.h"

#include <algorithm>
#include <functional>

#include "platform/civil_days.h"
#include "platform/platform.h"
#include "shell/record_names.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/text.h"

const char* const kLogInGuardName = "Quabbler.Try";

namespace {

const char* const kLogInGuardLockName = "LogInTry.Lck";
const char* const kLogInGuardTempName = "Quabbler.Trt";
constexpr int64_t kAddressMemorySeconds = 60 * 60;
constexpr int64_t kNameMemorySeconds = 24 * 60 * 60;

std::vector<GuardEntry> ReadEntries() {
  std::string bytes;
  FileFailure failure;
  if (ReadWholeFile(kLogInGuardName, kGuardEntriesMax * 160, bytes, failure) != WholeRead::Read) return {};
  return DecodeGuardEntries(bytes);
}

// The entries without those forgotten by `now`.
void Forget(std::vector<GuardEntry>& entries, int64_t now) {
  std::erase_if(entries, [now](const GuardEntry& entry) {
    const int64_t memory = entry.kind == 'A' ? kAddressMemorySeconds : kNameMemorySeconds;
    return now - std::min(entry.last, now) > memory;
  });
}

GuardEntry* Find(std::vector<GuardEntry>& entries, char kind, const std::string& key) {
  for (GuardEntry& entry : entries)
    if (entry.kind == kind && entry.key == key) return &entry;
  return nullptr;
}

// The lines under the lock, changed and written back whole. A guard that
// cannot be written costs the bookkeeping, never the call.
void Change(const std::function<void(std::vector<GuardEntry>&, int64_t)>& change) {
  ExclusiveFileLock lock(kLogInGuardLockName);
  if (!lock.Held()) return;
  std::vector<GuardEntry> entries = ReadEntries();
  const int64_t now = WallSeconds();
  Forget(entries, now);
  change(entries, now);
  if (entries.size() > kGuardEntriesMax) {
    std::sort(entries.begin(), entries.end(),
              [](const GuardEntry& a, const GuardEntry& b) { return a.last > b.last; });
    entries.resize(kGuardEntriesMax);
  }
  (void)WriteWholeFile(kLogInGuardName, kLogInGuardTempName, EncodeGuardEntries(entries));
}

bool DecimalField(const std::string& text, int64_t& value) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoll(text);
  return true;
}

}  // namespace

std::vector<GuardEntry> DecodeGuardEntries(const std::string& bytes) {
  std::vector<GuardEntry> entries;
  for (const std::string& line : LinesOf(bytes)) {
    const std::optional<std::vector<std::string>> fields = TabFields(line, 4);
    if (!fields) continue;
    const std::vector<std::string>& f = *fields;
    int64_t failures = 0, last = 0;
    if ((f[0] != "N" && f[0] != "A") || !DecimalField(f[1], failures) || !DecimalField(f[2], last) || f[3].empty())
      continue;
    entries.push_back(GuardEntry{f[0][0], static_cast<int>(std::min<int64_t>(failures, 1000000)), last, f[3]});
  }
  return entries;
}

std::string EncodeGuardEntries(const std::vector<GuardEntry>& entries) {
  std::string bytes;
  for (const GuardEntry& entry : entries)
    bytes += std::string(1, entry.kind) + "\t" + std::to_string(entry.failures) + "\t" + std::to_string(entry.last) +
             "\t" + entry.key + "\n";
  return bytes;
}

int64_t WaitAfterFailures(int failures) {
  if (failures <= 0) return 0;
  if (failures > 7) return kLongestWaitSeconds;
  return std::min<int64_t>(int64_t{1} << (failures - 1), kLongestWaitSeconds);
}

LogInCost LogInCostFor(const std::string& name, const std::string& address) {
  std::vector<GuardEntry> entries = ReadEntries();
  const int64_t now = WallSeconds();
  Forget(entries, now);
  LogInCost cost;
  for (const GuardEntry* entry : {Find(entries, 'N', CallerNameKey(name)), Find(entries, 'A', address)}) {
    if (entry == nullptr) continue;
    const int64_t since = now - std::min(entry->last, now);
    cost.waitSeconds = std::max(cost.waitSeconds, WaitAfterFailures(entry->failures) - since);
    if (entry->kind == 'N' && entry->failures >= kLockAfterFailures)
      cost.lockedSeconds = std::max<int64_t>(0, kLockSeconds - since);
  }
  cost.waitSeconds = std::max<int64_t>(cost.waitSeconds, 0);
  return cost;
}

void NoteLogInFailure(const std::string& name, const std::string& address) {
  Change([&](std::vector<GuardEntry>& entries, int64_t now) {
    const std::pair<char, std::string> keys[2] = {{'N', CallerNameKey(name)}, {'A', address}};
    for (const auto& [kind, key] : keys) {
      if (key.empty()) continue;
      GuardEntry* entry = Find(entries, kind, key);
      if (entry == nullptr) {
        entries.push_back(GuardEntry{kind, 0, now, key});
        entry = &entries.back();
      }
      ++entry->failures;
      entry->last = now;
    }
  });
}

void NoteLogInSuccess(const std::string& name) {
  Change([&](std::vector<GuardEntry>& entries, int64_t) {
    const std::string key = CallerNameKey(name);
    std::erase_if(entries, [&](const GuardEntry& entry) { return entry.kind == 'N' && entry.key == key; });
  });
}

int64_t WallSeconds() {
  const platform::ClockReading now = platform::Sys().Now();
  return platform::DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 +
         now.second;
}
