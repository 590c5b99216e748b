#include "game/critters.h"

#include <algorithm>
#include <cstdint>

#include "game/collision.h"
#include "game/figure.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "game/play_screen.h"
#include "game/play_output.h"
#include "platform/platform.h"
#include "shell/user_base.h"
#include "util/clock.h"


namespace {

const std::string kEsc = "\x1b";

// Ticks that must pass after a move before the next: more than 5.
constexpr int32_t kCritterInterval = 5;

bool Due(const CritterRecord& critter) {
  const int32_t now = TickCount();
  // A count below the last move has passed midnight.
  return now < critter.LastMove() || now > critter.LastMove() + kCritterInterval;
}

void MoveCritter(LevelRun& run, int slot) {
  CritterRecord critter = run.Map.Critter(slot);
  critter.SetLastMove(TickCount());
  run.Output().GotoXY(critter.Column(), critter.Row() + 1);
  DrawCritterText(run, critter.Blank());
  if (CritterMayMove(run, critter.Column() + critter.Step(), slot))
    critter.SetColumn(static_cast<int16_t>(critter.Column() + critter.Step()));
  else
    critter.SetStep(static_cast<int16_t>(-critter.Step()));
  ++run.CritterMoveCount;
  // Hurting the figure keeps the shots flying; one of them may have killed
  // this critter meanwhile, and a dead critter is not drawn again.
  if (!critter.Present()) return;
  run.Output().GotoXY(critter.Column(), critter.Row() + 1);
  DrawCritterText(run, critter.Picture());
  run.Output().Write(kEsc + "[0m");
}

// Waits until the tick count has changed twice: between one and two ticks,
// in one sleep until the second change. A key arriving meanwhile waits.
void WaitTwoTicks(LevelRun& run) {
  const int64_t until = TickStartMs(TickCount() + 2);
  const int64_t left = until - platform::Sys().MonotonicMs();
  if (left > 0) run.Output().Pause(static_cast<uint32_t>(left));
}

}  // namespace

void DrawCritterText(LevelRun& run, const std::string& text) {
  for (const char c : text) {
    if (c == '\n') {
      run.Output().Write(kEsc + "[B");
    } else {
      run.Output().PutChar(static_cast<uint8_t>(c));
    }
  }
}

void MoveCritters(LevelRun& run) {
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    const CritterRecord critter = run.Map.Critter(slot);
    if (!critter.Present() || !Due(critter)) continue;
    // A waiting key goes first; the critter stays due for a later step.
    if (run.Output().KeyWaiting()) continue;
    MoveCritter(run, slot);
  }

  // Line pacing: let the serial output drain so the caller's screen keeps up.
  if (run.Settings().linePacing && !run.Output().KeyWaiting() && run.Output().DrainLine()) WaitTwoTicks(run);
}

int64_t NextCritterDueMs(LevelRun& run) {
  int64_t due = INT64_MAX;
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    const CritterRecord critter = run.Map.Critter(slot);
    if (!critter.Present()) continue;
    // Due from the first tick past the interval (or at once, when the count
    // stands below the last move).
    const int64_t at = TickCount() < critter.LastMove() ? 0 : TickStartMs(critter.LastMove() + kCritterInterval + 1);
    due = std::min(due, at);
  }
  return due;
}

bool CritterMayMove(LevelRun& run, int newColumn, int slot) {
  CritterRecord critter = run.Map.Critter(slot);
  const int row = critter.Row(), width = critter.Width(), height = critter.Height();
  const int left = newColumn, right = newColumn + width - 1;
  if (left < 1 || right > 79) return false;

  const int c = run.FigureColumn, r = run.FigureRow;
  if (c + 1 >= left && c - 1 <= right && r + 2 >= row && row + height - 1 >= r) {
    HurtFigure(run, 1);
    DrawHealth(run);
    return false;
  }

  // The critter must not collide with itself.
  const int16_t column = critter.Column();
  critter.SetColumn(0);
  bool clear = true;
  for (int y = row; clear && y <= row + height - 1; ++y)
    for (int x = left; clear && x <= right; ++x)
      if (IsOccupied(run, x, y)) clear = false;
  critter.SetColumn(column);
  if (!clear) return false;

  // No walking off a ledge; a critter on the two bottom rows needs no ground.
  const int ground = row + height;
  if (ground < 20)
    for (int x = left; x <= right; ++x)
      if (run.Map.Cell(x, ground) == CellEmpty) return false;

  if (critter.Behaviour() == 1 && r >= row && r - row < height) {
    if ((critter.Step() > 0 && c < critter.Column()) || (critter.Step() < 0 && c > critter.Column()))
      return false;
  }
  return true;
}
