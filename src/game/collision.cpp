#include "game/collision.h"

#include <utility>

#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "game/objects.h"
#include "game/play_screen.h"

bool IsOccupied(LevelRun& run, int x, int y) {
  if (run.Map.Cell(x, y) != CellEmpty) return true;
  for (int slot = 1; slot <= kCritterSlots; ++slot)
    if (std::as_const(run.Map).Critter(slot).Covers(x, y)) return true;
  return false;
}

bool ColumnBlocked(LevelRun& run, int x, int y) {
  // Column 80 is never entered by the figure.
  if (x < 1 || x > 79) {
    run.JumpPhase = 0;
    return true;
  }
  if (!IsOccupied(run, x, y) && !IsOccupied(run, x, y + 1) && !IsOccupied(run, x, y + 2)) return false;
  // Every cell is offered, whatever it holds; a portal taken at the top cell
  // means the lower two are taken from (and tested on) the new map.
  TakeObject(run, x, y);
  TakeObject(run, x, y + 1);
  TakeObject(run, x, y + 2);
  return IsOccupied(run, x, y) || IsOccupied(run, x, y + 1) || IsOccupied(run, x, y + 2);
}

bool StandsFirm(LevelRun& run) {
  if (run.FigureRow >= 18 || run.OnLadder) return true;
  const int feet = run.FigureRow + 3;
  bool crumbled = false;
  for (int x = run.FigureColumn - 1; x <= run.FigureColumn + 1; ++x) {
    if (run.Map.Cell(x, feet) == CellThinFloor) {
      run.Map.SetCell(x, feet, CellEmpty);
      DrawCell(run, x, feet);
      crumbled = true;
    }
  }
  for (int x = run.FigureColumn - 1; x <= run.FigureColumn + 1; ++x)
    if (IsOccupied(run, x, feet)) return true;
  return crumbled;
}

bool IsLadder(LevelRun& run, int x, int y) {
  const uint8_t code = run.Map.Cell(x, y);
  return code == CellLadderLeft || code == CellLadderMiddle || code == CellLadderRight;
}

bool BlocksClimb(LevelRun& run, int x, int y) {
  if (IsLadder(run, x, y)) return false;
  return IsOccupied(run, x, y);
}
