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

FigureSnapshot TakeSnapshot() { return {InPlay().FigureColumn, InPlay().FigureRow, InPlay().JumpPhase, InPlay().Health, InPlay().OnLadder}; }

// A step in which nothing moves sleeps on the input until something is due:
// the next critter's move, or the door's watch (the clock's next second,
// the inactivity warning and time-out). A key ends the sleep at once.
void SleepUntilSomethingIsDue() { DoorSleepUntil(std::min(NextCritterDueMs(), DoorNextDueMs())); }

}  // namespace

void RunKeyCommand(char key) {
  switch (key) {
    case '8': ClimbUp(); break;
    case '2': ClimbDown(); break;
    case '4': WalkLeft(); break;
    case '6': WalkRight(); break;
    case '7': JumpLeft(); break;
    case '9': JumpRight(); break;
    case ',': ShootLeft(); break;
    case '.': ShootRight(); break;
    case 'H': ShowHelp(); break;
    case 'Q': InPlay().QuitRequested = true; break;
    case 'R': DrawPlayScreen(FigurePlace::Kept); break;
    default: break;  // read and ignored
  }
}

void GameStep(StepWatch* afterMoves) {
  const FigureSnapshot before = TakeSnapshot();
  const bool shotsFlying = ShotsInFlight() > 0;
  const bool messageShown = !InPlay().MessageText.empty();

  const char key = ReadStepKey();
  if (key != 0) RunKeyCommand(key);

  CheckSpikes();
  ContinueJump();
  FallStep();
  // With no key, no shot in flight, no message moving and the figure where
  // it was, the shot step would only pause: such a step sleeps at its end
  // instead, until something is due.
  const bool still = key == 0 && !shotsFlying && !messageShown && TakeSnapshot() == before;
  if (!still) MoveShots();
  MoveCritters();
  ScrollMessage();
  if (afterMoves != nullptr) afterMoves->AfterMoves();
  DoorWatch();

  if (still && TakeSnapshot() == before) SleepUntilSomethingIsDue();
}

void ShowHelp() {
  Output().ShowRemoteClock(true);
  ShowAnsiFile("QW9.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW10.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW11.Ans");
  DoorWaitKey();
  DrawPlayScreen(FigurePlace::Kept);
}
