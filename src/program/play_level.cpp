#include "program/play_level.h"

#include <array>
#include <string>

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status_line.h"
#include "search/dead_end_watch.h"
#include "game/game_loop.h"
#include "game/level_run.h"
#include "program/level_log.h"
#include "maps/map_store.h"
#include "game/play_screen.h"
#include "shell/levels.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"

namespace {

constexpr int kBoxColumn = 25;
constexpr int kBoxTop = 9;

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// The colour at the start of the first line holds for the whole box.
void DrawBox(const std::array<std::string, 6>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    DoorGotoXY(kBoxColumn, kBoxTop + static_cast<int>(i));
    DoorWrite(lines[i]);
  }
}

// A level outside the table has an entry that names no map: fatal in LoadMap.
LevelEntry EntryOfLevel(int16_t level) {
  if (level < 1 || level > kMaxLevels) return {};
  return LevelTable[static_cast<std::size_t>(level)];
}

RunSettings SettingsOfCaller() { return {UserRecord.ShowMessages != 0, UserRecord.LinePacing == 1}; }

bool RunIsOver(LevelRun& run) { return run.QuitRequested || run.Health < 1 || run.LevelComplete; }

}  // namespace

void DrawDeathBox() {
  DrawBox({
      "\x1b[0;30;47m\xDA" + Repeat('\xC4', 18) + "\xBF",
      "\xB3  YOU      /---\\  \xB3",
      "\xB3  ARE      |rip|  \xB3",
      "\xB3  DEAD!    |   |  \xB3",
      "\xB3 (press any key)  \xB3",
      "\xC0" + Repeat('\xC4', 18) + "\xD9",
  });
}

void DrawCompletionBox() {
  DrawBox({
      "\x1b[0;30;47m\xDA" + Repeat('\xC4', 26) + "\xBF",
      "\xB3" + Repeat(' ', 26) + "\xB3",
      "\xB3 Level Complete!    oo    \xB3",
      "\xB3" + Repeat(' ', 19) + "\\__/" + Repeat(' ', 3) + "\xB3",
      "\xB3 (press any key)          \xB3",
      "\xC0" + Repeat('\xC4', 26) + "\xD9",
  });
}

void DrawNotPostedLine() {
  DoorGotoXY(22, kBoxTop + 6);
  DoorWrite("\x1b[0;30;47m Your score could not be posted. ");
}

LevelRun PlayLevel(int16_t level, PlayOutput& output, const SysopMapTable& sysopMaps, FigureFrames& frames,
                   DeadEndWatch& deadEnds) {
  LevelRun run(level, EntryOfLevel(level), SettingsOfCaller(), UserRecord.KillCounts, output, sysopMaps, frames);
  StartLevel(run, level, deadEnds);
  RunStartedLevel(run, deadEnds);
  frames = run.Frames;
  return run;
}

void StartLevel(LevelRun& run, int16_t level, DeadEndWatch& deadEnds) {
  run = LevelRun(level, EntryOfLevel(level), SettingsOfCaller(), UserRecord.KillCounts, run.Output(), run.SysopMaps(),
                 run.Frames);
  LoadMap(run.Entry().MapName, 1, run.Map, run.SysopMaps());
  deadEnds.Start();
  UserRecord.CurrentLevel = level;
}

void RunStartedLevel(LevelRun& run, DeadEndWatch& deadEnds) {
  BeginLevelLog(run, run.Level());
  DrawPlayScreen(run, FigurePlace::MapStart);

  do {
    GameStep(run, &deadEnds);
  } while (!RunIsOver(run));

  RemoteClock = true;
  // Death goes before completion: a step that took the goal and the last
  // health point ends as a death.
  if (run.Health < 1) run.Dead = true;
  LogLevelPlayed(run);
  // What the run earned (a completed level, the kills) is in the user base
  // before the box is drawn or waits: the caller may hang up, the board may
  // send a signal or kill the door there, and none of it may cost the level.
  if (run.Dead) {
    SaveUser();
    DrawDeathBox();
    DoorWaitKey();
  } else if (run.LevelComplete) {
    const bool posted = CompleteLevel(run.LevelScore);  // saves the record first
    DrawCompletionBox();
    if (!posted) DrawNotPostedLine();
    DoorWaitKey();
  } else {
    SaveUser();
  }

  ShowAnsiFile("QW2.Ans");
}
