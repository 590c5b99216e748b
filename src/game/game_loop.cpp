#include "game/game_loop.h"

#include "comm/serial.h"
#include "door/ansi_file.h"
#include "door/input.h"
#include "door/status_line.h"
#include "game/critters.h"
#include "game/dead_end_watch.h"
#include "game/figure.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "game/shots.h"
#include "platform/platform.h"
#include "util/clock.h"

namespace {

// The longest idle after a step in which nothing happened: short against the
// 55 ms of a tick, so no timing of the game notices it.
constexpr int kQuietIdleMs = 4;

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

FigureSnapshot TakeSnapshot() { return {FigureColumn, FigureRow, JumpPhase, Health, OnLadder}; }

// A step that did nothing but poll idles a few milliseconds on the input,
// never past the next clock tick, and not at all once a key waits.
void IdleAfterQuietStep() {
  const int32_t tick = TickCount();
  for (int ms = 0; ms < kQuietIdleMs; ++ms) {
    if (ComCharReady() || TickCount() != tick) return;
    platform::Sys().IdleUntilInput(1);
  }
}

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
    case 'Q': QuitRequested = true; break;
    case 'R': DrawPlayScreen(false); break;
    default: break;  // read and ignored
  }
}

void GameStep() {
  const FigureSnapshot before = TakeSnapshot();
  const uint32_t movesBefore = CritterMoveCount;
  const bool shotsFlying = ShotsInFlight() > 0;
  const bool messageShown = !MessageText.empty();

  const char key = ReadStepKey();
  if (key != 0) RunKeyCommand(key);

  CheckSpikes();
  ContinueJump();
  FallStep();
  MoveShots();
  MoveCritters();
  ScrollMessage();
  WatchForDeadEnd();
  DoorWatch();

  const bool quiet = key == 0 && !shotsFlying && !messageShown && TakeSnapshot() == before &&
                     CritterMoveCount == movesBefore;
  if (quiet) IdleAfterQuietStep();
}

void ShowHelp() {
  RemoteClock = true;
  ShowAnsiFile("QW9.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW10.Ans");
  DoorWaitKey();
  ShowAnsiFile("QW11.Ans");
  DoorWaitKey();
  DrawPlayScreen(false);
}
