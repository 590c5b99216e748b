#include "game/figure.h"

#include "door/output.h"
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

void Walk(Side side, bool& frame) {
  if (InPlay().JumpPhase != 0 || ColumnBlocked(InPlay().FigureColumn + 2 * side, InPlay().FigureRow)) return;

  if (InPlay().OnLadder) {
    // Step clear of the three-cell ladder at once; falling takes over if
    // nothing is under the figure there.
    if (ColumnBlocked(InPlay().FigureColumn + 3 * side, InPlay().FigureRow) ||
        ColumnBlocked(InPlay().FigureColumn + 4 * side, InPlay().FigureRow))
      return;
    RedrawFigureArea();
    InPlay().FigureColumn += 3 * side;
    DrawFigure(PictureStanding);
    InPlay().OnLadder = false;
    return;
  }

  EraseFigure();
  InPlay().FigureColumn += side;
  DrawFigure(frame ? PictureWalkA : PictureWalkB);
  AnimationDelay(10);
  EraseFigure();
  const uint32_t portals = InPlay().PortalsTaken;
  const bool free = !ColumnBlocked(InPlay().FigureColumn + 2 * side, InPlay().FigureRow);
  // A portal taken by that test has drawn the new map with the figure
  // standing at the target; without this erase that picture would stay
  // beside the one drawn below.
  if (InPlay().PortalsTaken != portals) EraseFigure();
  if (free) InPlay().FigureColumn += side;
  DrawFigure(PictureStanding);
  AnimationDelay(10);
  frame = !frame;
}

// The column shift that centres the figure on the ladder whose cell is at
// (x, y); false when the cell is no ladder.
bool LadderShift(int x, int y, int& shift) {
  switch (InPlay().Map.Cell(x, y)) {
    case CellLadderLeft: shift = 1; return true;
    case CellLadderMiddle: shift = 0; return true;
    case CellLadderRight: shift = -1; return true;
    default: return false;
  }
}

bool LadderAtFigure() {
  return IsLadder(InPlay().FigureColumn, InPlay().FigureRow + 2) || IsLadder(InPlay().FigureColumn, InPlay().FigureRow + 1) ||
         IsLadder(InPlay().FigureColumn, InPlay().FigureRow);
}

void DrawClimbing() {
  DrawFigure(InPlay().Frames.climb ? PictureClimbA : PictureClimbB);
  InPlay().Frames.climb = !InPlay().Frames.climb;
}

void EraseAt(int column) {
  Output().GotoXY(column, InPlay().FigureRow + 1);
  Output().Write(PictureBlank);
}

void Jump(Side side) {
  if (InPlay().FigureRow < 2 || InPlay().JumpPhase != 0 || InPlay().OnLadder || !StandsFirm()) return;
  if (ColumnBlocked(InPlay().FigureColumn + side, InPlay().FigureRow - 1) ||
      ColumnBlocked(InPlay().FigureColumn + 2 * side, InPlay().FigureRow - 1))
    return;
  EraseFigure();
  InPlay().FigureColumn += side;
  InPlay().FigureRow -= 1;
  DrawFigure(side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(5);
  InPlay().JumpPhase = static_cast<int16_t>(side);
}

// A stop test of the jump; a test that ended the jump itself (the map's
// edge, a portal) counts as met.
bool Stops(bool met) { return met || InPlay().JumpPhase == 0; }

void LandFigure() {
  InPlay().JumpPhase = 0;
  EraseFigure();
  DrawFigure(PictureStanding);
  AnimationDelay(5);
}

}  // namespace

void DrawFigure(const std::string& picture) { Output().WriteAt(InPlay().FigureColumn, InPlay().FigureRow + 1, picture); }

void EraseFigure() { EraseAt(InPlay().FigureColumn); }

void WalkLeft() { Walk(kLeft, InPlay().Frames.walkLeft); }
void WalkRight() { Walk(kRight, InPlay().Frames.walkRight); }

void ClimbUp() {
  if (InPlay().FigureRow <= 1) return;
  if (BlocksClimb(InPlay().FigureColumn - 1, InPlay().FigureRow) || BlocksClimb(InPlay().FigureColumn, InPlay().FigureRow - 1) ||
      BlocksClimb(InPlay().FigureColumn + 1, InPlay().FigureRow - 1))
    return;
  const int oldColumn = InPlay().FigureColumn;
  if (!InPlay().OnLadder) {
    int shift = 0;
    if (!LadderShift(InPlay().FigureColumn, InPlay().FigureRow - 1, shift)) return;
    InPlay().FigureColumn += shift;
  }
  EraseAt(oldColumn);
  if (InPlay().OnLadder) RedrawFigureArea();
  InPlay().FigureRow -= 1;
  InPlay().OnLadder = LadderAtFigure();
  if (InPlay().OnLadder)
    DrawClimbing();
  else
    DrawFigure(PictureStanding);  // climbed off the top of the ladder
  AnimationDelay(10);
}

void ClimbDown() {
  if (InPlay().FigureRow >= 18) return;
  const int feet = InPlay().FigureRow + 3;
  if (BlocksClimb(InPlay().FigureColumn - 1, feet) && BlocksClimb(InPlay().FigureColumn, feet) &&
      BlocksClimb(InPlay().FigureColumn + 1, feet))
    return;

  if (InPlay().OnLadder) {
    RedrawFigureArea();
    InPlay().FigureRow += 1;
    InPlay().OnLadder = LadderAtFigure();
    if (InPlay().OnLadder)
      DrawClimbing();
    else
      DrawFigure(PictureStanding);  // left the ladder at its foot
    AnimationDelay(10);
    return;
  }

  int shift = 0;
  if (!LadderShift(InPlay().FigureColumn, feet, shift)) return;
  const int oldColumn = InPlay().FigureColumn;
  InPlay().FigureColumn += shift;
  InPlay().OnLadder = true;
  EraseAt(oldColumn);
  InPlay().FigureRow += 1;
  DrawClimbing();
  // This first step down has no pause of its own.
}

void JumpLeft() { Jump(kLeft); }
void JumpRight() { Jump(kRight); }

void ContinueJump() {
  const int phase = InPlay().JumpPhase;
  if (phase == 0) return;
  const Side side = phase > 0 ? kRight : kLeft;
  const int p = phase > 0 ? phase : -phase;
  const int one = side, two = 2 * side;

  int rise = 0;  // rows the move goes down (negative: up)
  bool stop = false;
  if (p <= 3) {
    stop = Stops(InPlay().FigureRow < 2) || Stops(ColumnBlocked(InPlay().FigureColumn + one, InPlay().FigureRow - 1)) ||
           Stops(ColumnBlocked(InPlay().FigureColumn + two, InPlay().FigureRow - 1));
    if (stop) {
      // The figure keeps its jump picture; the falling of this step takes over.
      InPlay().JumpPhase = 0;
      return;
    }
    rise = -1;
  } else if (p <= 5) {
    stop = Stops(InPlay().FigureRow > 17) || Stops(ColumnBlocked(InPlay().FigureColumn + one, InPlay().FigureRow)) ||
           Stops(ColumnBlocked(InPlay().FigureColumn + two, InPlay().FigureRow)) || Stops(StandsFirm());
  } else if (p <= 15) {
    stop = Stops(InPlay().FigureRow > 17) || Stops(ColumnBlocked(InPlay().FigureColumn + one, InPlay().FigureRow + 1)) ||
           Stops(ColumnBlocked(InPlay().FigureColumn + two, InPlay().FigureRow + 1)) || Stops(StandsFirm());
    rise = 1;
  } else {
    stop = true;
  }
  if (stop) {
    LandFigure();
    return;
  }

  EraseFigure();
  InPlay().FigureColumn += side;
  InPlay().FigureRow += rise;
  DrawFigure(side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(5);
  InPlay().JumpPhase = static_cast<int16_t>(phase + side);
}

void FallStep() {
  if (InPlay().FigureRow >= 18 || InPlay().OnLadder || InPlay().JumpPhase != 0) return;
  if (StandsFirm()) return;
  Output().Write(kEsc + "[0m");
  EraseFigure();
  InPlay().FigureRow += 1;
  DrawFigure(PictureStanding);
  AnimationDelay(5);
}

void CheckSpikes() {
  const int16_t before = InPlay().Health;
  if (InPlay().FigureRow < 18) {
    const int feet = InPlay().FigureRow + 3;
    if (InPlay().Map.Cell(InPlay().FigureColumn - 1, feet) == CellSpikes || InPlay().Map.Cell(InPlay().FigureColumn, feet) == CellSpikes ||
        InPlay().Map.Cell(InPlay().FigureColumn + 1, feet) == CellSpikes)
      HurtFigure(1);
  }
  if (InPlay().Health != before) DrawHealth();
}

void HurtFigure(int amount) {
  ShowMessage("Ouch!");
  // The picture drawn last.
  const std::string& picture =
      !InPlay().OnLadder ? PictureStanding : (InPlay().Frames.climb ? PictureClimbB : PictureClimbA);
  DrawFigure(kEsc + "[31;1;40m" + picture);
  AnimationDelay(5);
  DrawFigure("\a" + kEsc + "[33;1;40m" + picture);
  AnimationDelay(5);
  DrawFigure(kEsc + "[0m" + picture);
  InPlay().Health = static_cast<int16_t>(InPlay().Health - amount);
}

void AnimationDelay(int count) {
  const int steps = count > 0 ? count : 1;
  for (int i = 0; i < steps; ++i) MoveShots();
  ScrollMessage();
}
