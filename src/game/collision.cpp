#include "game/collision.h"

#include <utility>

#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "game/objects.h"
#include "game/play_screen.h"

bool IsOccupied(int x, int y) {
  if (InPlay().Map.Cell(x, y) != CellEmpty) return true;
  for (int slot = 1; slot <= kCritterSlots; ++slot)
    if (std::as_const(InPlay().Map).Critter(slot).Covers(x, y)) return true;
  return false;
}

bool ColumnBlocked(int x, int y) {
  // Column 80 is never entered by the figure.
  if (x < 1 || x > 79) {
    InPlay().JumpPhase = 0;
    return true;
  }
  if (!IsOccupied(x, y) && !IsOccupied(x, y + 1) && !IsOccupied(x, y + 2)) return false;
  // Every cell is offered, whatever it holds; a portal taken at the top cell
  // means the lower two are taken from (and tested on) the new map.
  TakeObject(x, y);
  TakeObject(x, y + 1);
  TakeObject(x, y + 2);
  return IsOccupied(x, y) || IsOccupied(x, y + 1) || IsOccupied(x, y + 2);
}

bool StandsFirm() {
  if (InPlay().FigureRow >= 18 || InPlay().OnLadder) return true;
  const int feet = InPlay().FigureRow + 3;
  bool crumbled = false;
  for (int x = InPlay().FigureColumn - 1; x <= InPlay().FigureColumn + 1; ++x) {
    if (InPlay().Map.Cell(x, feet) == CellThinFloor) {
      InPlay().Map.SetCell(x, feet, CellEmpty);
      DrawCell(x, feet);
      crumbled = true;
    }
  }
  for (int x = InPlay().FigureColumn - 1; x <= InPlay().FigureColumn + 1; ++x)
    if (IsOccupied(x, feet)) return true;
  return crumbled;
}

bool IsLadder(int x, int y) {
  const uint8_t code = InPlay().Map.Cell(x, y);
  return code == CellLadderLeft || code == CellLadderMiddle || code == CellLadderRight;
}

bool BlocksClimb(int x, int y) {
  if (IsLadder(x, y)) return false;
  return IsOccupied(x, y);
}
