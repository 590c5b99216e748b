// What the start-up finds wrong with the levels (a level skipped, lines past
// the table's end), logged once for each state of the door's levels rather
// than at every call: a levels file of thousands of bad lines would
// otherwise add the same long list to the log each time a caller comes in.
//
// The notices of a start-up are gathered, then logged together, unless the
// same notices were logged for the same levels file last time: a fingerprint
// of both is kept in "LvNotes.Dat" in the door directory, written whole.
// Any change of the levels file (its size or time stamp) or of what is
// wrong (a map fixed, another one broken) logs them again.
#pragma once

#include <string>

extern const char* const kLevelNotesName;  // "LvNotes.Dat"

// Adds a notice for the next LogLevelNotices.
void NoteLevelProblem(const std::string& message);

// Logs the gathered notices unless they are the ones logged last for this
// levels file; forgets them either way. Nothing to log, nothing written.
void LogLevelNotices();

void ResetLevelNotices();
