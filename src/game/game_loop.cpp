#include "game/game_loop.h"

#include <algorithm>

#include "comm/serial.h"
#include "door/ansi_file.h"
#include "door/input.h"
#include "door/status_line.h"
#include "game/critters.h"
#include "game/figure.h"
#include "game/level_run.h"
#include "game/play_screen.h"
#include "game/play_output.h"
#include "game/shots.h"

namespace {

char UpperKey(uint8_t key) {
  return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
}

// Reads the waiting keys; all but the last are dropped. 0 when none waits.
char ReadStepKey() {
  if (!DoorKeyPressed()) return 0;
  char key = 0;
  do {
    key = UpperKey(DoorReadKey());
  } while (DoorKeyPressed());
  return key;
}

struct FigureSnapshot {
  int16_t column, row, jumpPhase, health;
  bool onLadder;
  bool operator==(const FigureSnapshot&) const = default;
};

FigureSnapshot TakeSnapshot(LevelRun& run) { return {run.FigureColumn, run.FigureRow, run.JumpPhase, run.Health, run.OnLadder}; }

// A step in which nothing moves sleeps on the input until something is due:
// the next critter's move, or the door's watch (the clock's next second,
// the inactivity warning and time-out). A key ends the sleep at once.
void SleepUntilSomethingIsDue(LevelRun& run) { DoorSleepUntil(std::min(NextCritterDueMs(run), DoorNextDueMs())); }

}  // namespace

void RunKeyCommand(LevelRun& run, char key) {
  switch (key) {
    case '8': ClimbUp(run); break;
    case '2': ClimbDown(run); break;
    case '4': WalkLeft(run); break;
    case '6': WalkRight(run); break;
    case '7': JumpLeft(run); break;
    case '9': JumpRight(run); break;
    case ',': ShootLeft(run); break;
    case '.': ShootRight(run); break;
    case 'H': ShowHelp(run); break;
    case 'Q': run.QuitRequested = true; break;
    case 'R': DrawPlayScreen(run, FigurePlace::Kept); break;
    default: break;  // read and ignored
  }
}

void GameStep(LevelRun& run, StepWatch* afterMoves) {
  const FigureSnapshot before = TakeSnapshot(run);
  const bool shotsFlying = ShotsInFlight(run) > 0;
  const bool messageShown = !run.MessageText.empty();

  const char key = ReadStepKey();
  if (key != 0) RunKeyCommand(run, key);

  CheckSpikes(run);
  ContinueJump(run);
  FallStep(run);
  // With no key, no shot in flight, no message moving and the figure where
  // it was, the shot step would only pause: such a step sleeps at its end
  // instead, until something is due.
  const bool still = key == 0 && !shotsFlying && !messageShown && TakeSnapshot(run) == before;
  if (!still) MoveShots(run);
  MoveCritters(run);
  ScrollMessage(run);
  if (afterMoves != nullptr) afterMoves->AfterMoves(run);
  DoorWatch();

  if (still && TakeSnapshot(run) == before) SleepUntilSomethingIsDue(run);
}

void ShowHelp(LevelRun& run) {
  run.Output().ShowRemoteClock(true);
  ShowAnsiFile("QW9.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW10.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW11.Ans");
  DoorWaitKey();
  DrawPlayScreen(run, FigurePlace::Kept);
}
