#include "shell/level_notices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "door/log.h"
#include "shell/levels.h"
#include "util/file.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"

const char* const kLevelNotesName = "LvNotes.Dat";

namespace {

constexpr std::size_t kNotesFileLimit = 256;
constexpr std::size_t kEntriesPerAppend = 64;
const char* const kNotesPrefix = "Levels file notices logged: ";

std::vector<std::string>& Gathered() {
  static std::vector<std::string> notices;
  return notices;
}

// FNV-1a: a stable fingerprint, the same on every build and machine.
void Mix(uint64_t& hash, const std::string& bytes) {
  for (const char ch : bytes) {
    hash ^= static_cast<uint8_t>(ch);
    hash *= 0x100000001b3ull;
  }
  hash ^= 0xFF;  // a separator, so that "ab"+"c" differs from "a"+"bc"
  hash *= 0x100000001b3ull;
}

// The levels file as it stands (size and time stamp) and what was found
// wrong with it, as one line of the notes file.
std::string Fingerprint(const std::vector<std::string>& notices) {
  uint64_t hash = 0xcbf29ce484222325ull;
  struct stat st {};
  if (::stat(ResolveFileName(kLevelsFileName).c_str(), &st) == 0) {
    Mix(hash, std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec));
  }
  for (const std::string& notice : notices) Mix(hash, notice);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kNotesPrefix) + hex + "\r\n";
}

bool AlreadyLogged(const std::string& fingerprint) {
  std::string bytes;
  FileFailure failure;
  return ReadWholeFile(kLevelNotesName, kNotesFileLimit, bytes, failure) == WholeRead::Read && bytes == fingerprint;
}

}  // namespace

void NoteLevelProblem(const std::string& message) { Gathered().push_back(message); }

void LogLevelNotices() {
  std::vector<std::string> notices;
  notices.swap(Gathered());
  if (notices.empty()) return;
  const std::string fingerprint = Fingerprint(notices);
  if (AlreadyLogged(fingerprint)) return;
  // In appends of a bounded size (one write each); entries are at most a
  // few hundred bytes.
  for (std::size_t first = 0; first < notices.size(); first += kEntriesPerAppend) {
    const auto begin = notices.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = notices.begin() + static_cast<std::ptrdiff_t>(std::min(notices.size(), first + kEntriesPerAppend));
    if (!DoorLogEntries(std::vector<std::string>(begin, end))) return;  // not logged: tried again next time
  }
  // A notes file that cannot be written costs only a repeat of the notices.
  WriteWholeFile(kLevelNotesName, ProcessTemporaryName(kLevelNotesName), fingerprint);
}

void ResetLevelNotices() { Gathered().clear(); }
