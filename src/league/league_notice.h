// A League.Ini the door cannot use is logged once, not at every call: the
// league's page is then left out and nothing is sent, and the sysop learns
// why from the log. What was logged last is kept as a fingerprint of the
// file (its size and time stamp) and of its problems in "LgNotes.Dat" in
// the door directory, as the levels file's notices are in "LvNotes.Dat";
// a change of either logs the problems again.
#pragma once

#include <vector>

#include "league/league_config.h"

namespace league {

extern const char* const kLeagueNotesName;  // "LgNotes.Dat"

// Logs the first problem with its fix (and how many more there are)
// unless these problems of this League.Ini were logged last.
void LogBrokenLeagueIni(const std::vector<ConfigProblem>& problems);

// League.Ini read for the door: Read, Missing, or Broken (logged once).
ConfigRead ReadLeagueConfigForDoor(LeagueConfig& config);

}  // namespace league
