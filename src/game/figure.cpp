#include "game/figure.h"

#include "game/collision.h"
#include "game/figure_pictures.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "game/objects.h"
#include "game/play_output.h"
#include "game/play_screen.h"
#include "game/shots.h"

// Every move reads FigureColumn and FigureRow afresh after each test: a
// column test may have taken a portal and put the figure on another map.

namespace {

const std::string kEsc = "\x1b";

// +1 for moves to the right, -1 for their mirror images to the left.
using Side = int;
constexpr Side kRight = 1;
constexpr Side kLeft = -1;

void Walk(LevelRun& run, Side side, bool& frame) {
  if (run.JumpPhase != 0 || ColumnBlocked(run, run.FigureColumn + 2 * side, run.FigureRow)) return;

  if (run.OnLadder) {
    // Step clear of the three-cell ladder at once; falling takes over if
    // nothing is under the figure there.
    if (ColumnBlocked(run, run.FigureColumn + 3 * side, run.FigureRow) ||
        ColumnBlocked(run, run.FigureColumn + 4 * side, run.FigureRow))
      return;
    RedrawFigureArea(run);
    run.FigureColumn += 3 * side;
    DrawFigure(run, PictureStanding);
    run.OnLadder = false;
    return;
  }

  EraseFigure(run);
  run.FigureColumn += side;
  DrawFigure(run, frame ? PictureWalkA : PictureWalkB);
  AnimationDelay(run, 10);
  EraseFigure(run);
  const uint32_t portals = run.PortalsTaken;
  const bool free = !ColumnBlocked(run, run.FigureColumn + 2 * side, run.FigureRow);
  // A portal taken by that test has drawn the new map with the figure
  // standing at the target; without this erase that picture would stay
  // beside the one drawn below.
  if (run.PortalsTaken != portals) EraseFigure(run);
  if (free) run.FigureColumn += side;
  DrawFigure(run, PictureStanding);
  AnimationDelay(run, 10);
  frame = !frame;
}

// The column shift that centres the figure on the ladder whose cell is at
// (x, y); false when the cell is no ladder.
bool LadderShift(LevelRun& run, int x, int y, int& shift) {
  switch (run.Map.Cell(x, y)) {
    case CellLadderLeft: shift = 1; return true;
    case CellLadderMiddle: shift = 0; return true;
    case CellLadderRight: shift = -1; return true;
    default: return false;
  }
}

bool LadderAtFigure(LevelRun& run) {
  return IsLadder(run, run.FigureColumn, run.FigureRow + 2) || IsLadder(run, run.FigureColumn, run.FigureRow + 1) ||
         IsLadder(run, run.FigureColumn, run.FigureRow);
}

void DrawClimbing(LevelRun& run) {
  DrawFigure(run, run.Frames.climb ? PictureClimbA : PictureClimbB);
  run.Frames.climb = !run.Frames.climb;
}

void EraseAt(LevelRun& run, int column) {
  run.Output().GotoXY(column, run.FigureRow + 1);
  run.Output().Write(PictureBlank);
}

void Jump(LevelRun& run, Side side) {
  if (run.FigureRow < 2 || run.JumpPhase != 0 || run.OnLadder || !StandsFirm(run)) return;
  if (ColumnBlocked(run, run.FigureColumn + side, run.FigureRow - 1) ||
      ColumnBlocked(run, run.FigureColumn + 2 * side, run.FigureRow - 1))
    return;
  EraseFigure(run);
  run.FigureColumn += side;
  run.FigureRow -= 1;
  DrawFigure(run, side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(run, 5);
  run.JumpPhase = static_cast<int16_t>(side);
}

// A stop test of the jump; a test that ended the jump itself (the map's
// edge, a portal) counts as met.
bool Stops(LevelRun& run, bool met) { return met || run.JumpPhase == 0; }

void LandFigure(LevelRun& run) {
  run.JumpPhase = 0;
  EraseFigure(run);
  DrawFigure(run, PictureStanding);
  AnimationDelay(run, 5);
}

}  // namespace

void DrawFigure(LevelRun& run, const std::string& picture) { run.Output().WriteAt(run.FigureColumn, run.FigureRow + 1, picture); }

void EraseFigure(LevelRun& run) { EraseAt(run, run.FigureColumn); }

void WalkLeft(LevelRun& run) { Walk(run, kLeft, run.Frames.walkLeft); }
void WalkRight(LevelRun& run) { Walk(run, kRight, run.Frames.walkRight); }

void ClimbUp(LevelRun& run) {
  if (run.FigureRow <= 1) return;
  if (BlocksClimb(run, run.FigureColumn - 1, run.FigureRow) || BlocksClimb(run, run.FigureColumn, run.FigureRow - 1) ||
      BlocksClimb(run, run.FigureColumn + 1, run.FigureRow - 1))
    return;
  const int oldColumn = run.FigureColumn;
  if (!run.OnLadder) {
    int shift = 0;
    if (!LadderShift(run, run.FigureColumn, run.FigureRow - 1, shift)) return;
    run.FigureColumn += shift;
  }
  EraseAt(run, oldColumn);
  if (run.OnLadder) RedrawFigureArea(run);
  run.FigureRow -= 1;
  run.OnLadder = LadderAtFigure(run);
  if (run.OnLadder)
    DrawClimbing(run);
  else
    DrawFigure(run, PictureStanding);  // climbed off the top of the ladder
  AnimationDelay(run, 10);
}

void ClimbDown(LevelRun& run) {
  if (run.FigureRow >= 18) return;
  const int feet = run.FigureRow + 3;
  if (BlocksClimb(run, run.FigureColumn - 1, feet) && BlocksClimb(run, run.FigureColumn, feet) &&
      BlocksClimb(run, run.FigureColumn + 1, feet))
    return;

  if (run.OnLadder) {
    RedrawFigureArea(run);
    run.FigureRow += 1;
    run.OnLadder = LadderAtFigure(run);
    if (run.OnLadder)
      DrawClimbing(run);
    else
      DrawFigure(run, PictureStanding);  // left the ladder at its foot
    AnimationDelay(run, 10);
    return;
  }

  int shift = 0;
  if (!LadderShift(run, run.FigureColumn, feet, shift)) return;
  const int oldColumn = run.FigureColumn;
  run.FigureColumn += shift;
  run.OnLadder = true;
  EraseAt(run, oldColumn);
  run.FigureRow += 1;
  DrawClimbing(run);
  // This first step down has no pause of its own.
}

void JumpLeft(LevelRun& run) { Jump(run, kLeft); }
void JumpRight(LevelRun& run) { Jump(run, kRight); }

void ContinueJump(LevelRun& run) {
  const int phase = run.JumpPhase;
  if (phase == 0) return;
  const Side side = phase > 0 ? kRight : kLeft;
  const int p = phase > 0 ? phase : -phase;
  const int one = side, two = 2 * side;

  int rise = 0;  // rows the move goes down (negative: up)
  bool stop = false;
  if (p <= 3) {
    stop = Stops(run, run.FigureRow < 2) || Stops(run, ColumnBlocked(run, run.FigureColumn + one, run.FigureRow - 1)) ||
           Stops(run, ColumnBlocked(run, run.FigureColumn + two, run.FigureRow - 1));
    if (stop) {
      // The figure keeps its jump picture; the falling of this step takes over.
      run.JumpPhase = 0;
      return;
    }
    rise = -1;
  } else if (p <= 5) {
    stop = Stops(run, run.FigureRow > 17) || Stops(run, ColumnBlocked(run, run.FigureColumn + one, run.FigureRow)) ||
           Stops(run, ColumnBlocked(run, run.FigureColumn + two, run.FigureRow)) || Stops(run, StandsFirm(run));
  } else if (p <= 15) {
    stop = Stops(run, run.FigureRow > 17) || Stops(run, ColumnBlocked(run, run.FigureColumn + one, run.FigureRow + 1)) ||
           Stops(run, ColumnBlocked(run, run.FigureColumn + two, run.FigureRow + 1)) || Stops(run, StandsFirm(run));
    rise = 1;
  } else {
    stop = true;
  }
  if (stop) {
    LandFigure(run);
    return;
  }

  EraseFigure(run);
  run.FigureColumn += side;
  run.FigureRow += rise;
  DrawFigure(run, side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(run, 5);
  run.JumpPhase = static_cast<int16_t>(phase + side);
}

void FallStep(LevelRun& run) {
  if (run.FigureRow >= 18 || run.OnLadder || run.JumpPhase != 0) return;
  if (StandsFirm(run)) return;
  run.Output().Write(kEsc + "[0m");
  EraseFigure(run);
  run.FigureRow += 1;
  DrawFigure(run, PictureStanding);
  AnimationDelay(run, 5);
}

void CheckSpikes(LevelRun& run) {
  const int16_t before = run.Health;
  if (run.FigureRow < 18) {
    const int feet = run.FigureRow + 3;
    if (run.Map.Cell(run.FigureColumn - 1, feet) == CellSpikes || run.Map.Cell(run.FigureColumn, feet) == CellSpikes ||
        run.Map.Cell(run.FigureColumn + 1, feet) == CellSpikes)
      HurtFigure(run, 1);
  }
  if (run.Health != before) DrawHealth(run);
}

void HurtFigure(LevelRun& run, int amount) {
  ShowMessage(run, "Ouch!");
  // The picture drawn last.
  const std::string& picture =
      !run.OnLadder ? PictureStanding : (run.Frames.climb ? PictureClimbB : PictureClimbA);
  DrawFigure(run, kEsc + "[31;1;40m" + picture);
  AnimationDelay(run, 5);
  DrawFigure(run, "\a" + kEsc + "[33;1;40m" + picture);
  AnimationDelay(run, 5);
  DrawFigure(run, kEsc + "[0m" + picture);
  run.Health = static_cast<int16_t>(run.Health - amount);
}

void AnimationDelay(LevelRun& run, int count) {
  const int steps = count > 0 ? count : 1;
  for (int i = 0; i < steps; ++i) MoveShots(run);
  ScrollMessage(run);
}
