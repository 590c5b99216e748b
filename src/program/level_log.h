// The log's record of every level played, for the sysop: which level and
// map, how it ended, the score and the time it took. One entry per run, in
// the log's three-line form, written when the run's outcome is known, or by
// the fatal exit when the call ends in the middle of the run.
#pragma once

#include <cstdint>
#include <string>

class LevelRun;

enum class LevelOutcome { Won, Died, Quit, CallEnded };

// "won", "died", "quit", "call ended".
const char* LevelOutcomeText(LevelOutcome outcome);

// "Level Play: " + caller + "  Node: " + node + "  Level: " + number + " \"" +
// title + "\"  Map: " + map + "  Outcome: " + outcome + "  Score: " + score +
// "  Seconds: " + seconds.
std::string LevelLogMessage(int16_t level, LevelOutcome outcome, int32_t score, int32_t seconds);

// A run of `level` starts now: until LogLevelPlayed, a call that ends logs
// it as "call ended", with the score gathered so far.
void BeginLevelLog(LevelRun& run, int16_t level);

// The run's outcome from its state (death before completion, as the
// run itself decides), logged; the call's end no longer logs the run.
void LogLevelPlayed(LevelRun& run);
