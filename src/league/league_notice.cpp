/*
 * Reads League.Ini for the door and logs a broken one without repeating itself at every call. The
 * problems and the file's size and time are hashed into one line of text; if the notes file
 * already holds that line, nothing is logged. Otherwise the log is written first and the notes
 * file after it.
 */
#include "league/league_notice.h"

#include <sys/stat.h>

#include <cstdio>

#include "door/log.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/text.h"

namespace league {

const char* const kLeagueNotesName = "LgNotes.Dat";

namespace {

constexpr std::size_t kNotesFileLimit = 256;

// FNV-1a: the same fingerprint on every build and machine.
void Mix(uint64_t& hash, const std::string& bytes) {
  for (const char ch : bytes) {
    // The cast matters where char is signed: a byte above 0x7F would otherwise be sign-extended
    // and flip the upper bits too.
    hash ^= static_cast<uint8_t>(ch);
    hash *= 0x100000001b3ull;
  }
  // Closes each string, so that "ab" with "c" and "a" with "bc" hash differently.
  hash ^= 0xFF;
  hash *= 0x100000001b3ull;
}

std::string Fingerprint(const std::vector<ConfigProblem>& problems) {
  uint64_t hash = 0xcbf29ce484222325ull;
  struct stat st {};
  // If stat fails, the fingerprint rests on the problems alone.
  if (::stat(kLeagueIniName, &st) == 0)
    Mix(hash, std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec));
  for (const ConfigProblem& problem : problems) Mix(hash, problem.what);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("League.Ini problems logged: ") + hex + "\r\n";
}

}  // namespace

void LogBrokenLeagueIni(const std::vector<ConfigProblem>& problems) {
  if (problems.empty()) return;
  const std::string fingerprint = Fingerprint(problems);
  std::string bytes;
  FileFailure failure;
  // A notes file that is missing or unreadable counts as nothing logged yet.
  if (ReadWholeFile(kLeagueNotesName, kNotesFileLimit, bytes, failure) == WholeRead::Read && bytes == fingerprint)
    return;
  const ConfigProblem& first = problems.front();
  std::string more;
  // With three problems the line gives the first and ends in "and 2 more".
  if (problems.size() > 1) more = " and " + std::to_string(problems.size() - 1) + " more";
  if (!DoorLogEntries({CutText("League: League.Ini: " + first.what + " (fix: " + first.fix + ")" + more +
                               "; no league page and no sends until quabbler-sysop league check finds all well")}))
    return;  // not logged: tried again next time
  // A notes file that cannot be written costs only a repeat of the line.
  WriteWholeFile(kLeagueNotesName, ProcessTemporaryName(kLeagueNotesName), fingerprint);
}

ConfigRead ReadLeagueConfigForDoor(LeagueConfig& config) {
  std::vector<ConfigProblem> problems;
  const ConfigRead read = ReadLeagueConfig(config, problems);
  // Missing is not logged: a board in no league is no error.
  if (read == ConfigRead::Broken) LogBrokenLeagueIni(problems);
  return read;
}

}  // namespace league
