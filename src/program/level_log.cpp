/*
 * Writes one log entry for a level run, whichever way the run ends. BeginLevelLog keeps the level
 * and the start time in this file's variables and sets a hook for a call that ends in mid-run;
 * LogLevelPlayed takes the hook away and logs the outcome itself. Both ways meet in LogRun, which
 * relies on BeginLevelLog having come first.
 */
#include "program/level_log.h"

#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/log.h"
#include "game/level_run.h"
#include "platform/platform.h"
#include "shell/levels.h"
#include "util/text.h"

namespace {

int16_t levelInPlay = 0;
int64_t startMs = 0;  // the monotonic clock when the run began

// A span, so on the monotonic clock: a clock set or a DST change while the
// level runs does not change how long it took.
int32_t SecondsSinceStart() { return static_cast<int32_t>((platform::Sys().MonotonicMs() - startMs) / 1000); }

// Reads the score and the clock when the run ends, so the hook logs what was gathered up to that
// moment.
void LogRun(LevelRun& run, LevelOutcome outcome) {
  DoorLog(LevelLogMessage(levelInPlay, outcome, run.LevelScore, SecondsSinceStart()));
}

}  // namespace

const char* LevelOutcomeText(LevelOutcome outcome) {
  switch (outcome) {
    case LevelOutcome::Won: return "won";
    case LevelOutcome::Died: return "died";
    case LevelOutcome::Quit: return "quit";
    case LevelOutcome::CallEnded: return "call ended";
  }
  // Reached only by a value outside the enum.
  return "";
}

std::string LevelLogMessage(int16_t level, LevelOutcome outcome, int32_t score, int32_t seconds) {
  // Checked before the table is indexed: level 300 gets an empty entry, so its number is logged
  // with no title or map.
  const bool known = level >= 1 && level <= kMaxLevels;
  const LevelEntry entry = known ? LevelTable[static_cast<std::size_t>(level)] : LevelEntry{};
  return CutText("Level Play: " + CallerName + "  Node: " + DecimalText(DropInfo.Node) + "  Level: " +
                 DecimalText(level) + " \"" + entry.Title + "\"  Map: " + entry.MapName +
                 "  Outcome: " + LevelOutcomeText(outcome) + "  Score: " + DecimalText(score) +
                 "  Seconds: " + DecimalText(seconds));
}

void BeginLevelLog(LevelRun& run, int16_t level) {
  levelInPlay = level;
  startMs = platform::Sys().MonotonicMs();
  // The hook holds `run` by reference, so the run must outlive it, up to LogLevelPlayed.
  SetCallEndingHook([&run] { LogRun(run, LevelOutcome::CallEnded); });
}

void LogLevelPlayed(LevelRun& run) {
  // Removed before the entry is written, so a call ending from here on does not log the run twice.
  SetCallEndingHook(nullptr);
  const LevelOutcome outcome = run.Dead || run.Health < 1 ? LevelOutcome::Died
                               : run.LevelComplete    ? LevelOutcome::Won
                                                  : LevelOutcome::Quit;
  LogRun(run, outcome);
}
