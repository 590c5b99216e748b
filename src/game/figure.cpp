#include "game/figure.h"

#include "door/output.h"
#include "game/collision.h"
#include "game/figure_pictures.h"
#include "game/game_state.h"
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
  if (JumpPhase != 0 || ColumnBlocked(FigureColumn + 2 * side, FigureRow)) return;

  if (OnLadder) {
    // Step clear of the three-cell ladder at once; falling takes over if
    // nothing is under the figure there.
    if (ColumnBlocked(FigureColumn + 3 * side, FigureRow) ||
        ColumnBlocked(FigureColumn + 4 * side, FigureRow))
      return;
    RedrawFigureArea();
    FigureColumn += 3 * side;
    DrawFigure(PictureStanding);
    OnLadder = false;
    return;
  }

  EraseFigure();
  FigureColumn += side;
  DrawFigure(frame ? PictureWalkA : PictureWalkB);
  AnimationDelay(10);
  EraseFigure();
  const uint32_t portals = PortalsTaken;
  const bool free = !ColumnBlocked(FigureColumn + 2 * side, FigureRow);
  // A portal taken by that test has drawn the new map with the figure
  // standing at the target; without this erase that picture would stay
  // beside the one drawn below.
  if (PortalsTaken != portals) EraseFigure();
  if (free) FigureColumn += side;
  DrawFigure(PictureStanding);
  AnimationDelay(10);
  frame = !frame;
}

// The column shift that centres the figure on the ladder whose cell is at
// (x, y); false when the cell is no ladder.
bool LadderShift(int x, int y, int& shift) {
  switch (MapBuffer.Cell(x, y)) {
    case CellLadderLeft: shift = 1; return true;
    case CellLadderMiddle: shift = 0; return true;
    case CellLadderRight: shift = -1; return true;
    default: return false;
  }
}

bool LadderAtFigure() {
  return IsLadder(FigureColumn, FigureRow + 2) || IsLadder(FigureColumn, FigureRow + 1) ||
         IsLadder(FigureColumn, FigureRow);
}

void DrawClimbing() {
  DrawFigure(ClimbFrame ? PictureClimbA : PictureClimbB);
  ClimbFrame = !ClimbFrame;
}

void EraseAt(int column) {
  Output().GotoXY(column, FigureRow + 1);
  Output().Write(PictureBlank);
}

void Jump(Side side) {
  if (FigureRow < 2 || JumpPhase != 0 || OnLadder || !StandsFirm()) return;
  if (ColumnBlocked(FigureColumn + side, FigureRow - 1) ||
      ColumnBlocked(FigureColumn + 2 * side, FigureRow - 1))
    return;
  EraseFigure();
  FigureColumn += side;
  FigureRow -= 1;
  DrawFigure(side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(5);
  JumpPhase = static_cast<int16_t>(side);
}

// A stop test of the jump; a test that ended the jump itself (the map's
// edge, a portal) counts as met.
bool Stops(bool met) { return met || JumpPhase == 0; }

void LandFigure() {
  JumpPhase = 0;
  EraseFigure();
  DrawFigure(PictureStanding);
  AnimationDelay(5);
}

}  // namespace

void DrawFigure(const std::string& picture) { Output().WriteAt(FigureColumn, FigureRow + 1, picture); }

void EraseFigure() { EraseAt(FigureColumn); }

void WalkLeft() { Walk(kLeft, WalkLeftFrame); }
void WalkRight() { Walk(kRight, WalkRightFrame); }

void ClimbUp() {
  if (FigureRow <= 1) return;
  if (BlocksClimb(FigureColumn - 1, FigureRow) || BlocksClimb(FigureColumn, FigureRow - 1) ||
      BlocksClimb(FigureColumn + 1, FigureRow - 1))
    return;
  const int oldColumn = FigureColumn;
  if (!OnLadder) {
    int shift = 0;
    if (!LadderShift(FigureColumn, FigureRow - 1, shift)) return;
    FigureColumn += shift;
  }
  EraseAt(oldColumn);
  if (OnLadder) RedrawFigureArea();
  FigureRow -= 1;
  OnLadder = LadderAtFigure();
  if (OnLadder)
    DrawClimbing();
  else
    DrawFigure(PictureStanding);  // climbed off the top of the ladder
  AnimationDelay(10);
}

void ClimbDown() {
  if (FigureRow >= 18) return;
  const int feet = FigureRow + 3;
  if (BlocksClimb(FigureColumn - 1, feet) && BlocksClimb(FigureColumn, feet) &&
      BlocksClimb(FigureColumn + 1, feet))
    return;

  if (OnLadder) {
    RedrawFigureArea();
    FigureRow += 1;
    OnLadder = LadderAtFigure();
    if (OnLadder)
      DrawClimbing();
    else
      DrawFigure(PictureStanding);  // left the ladder at its foot
    AnimationDelay(10);
    return;
  }

  int shift = 0;
  if (!LadderShift(FigureColumn, feet, shift)) return;
  const int oldColumn = FigureColumn;
  FigureColumn += shift;
  OnLadder = true;
  EraseAt(oldColumn);
  FigureRow += 1;
  DrawClimbing();
  // This first step down has no pause of its own.
}

void JumpLeft() { Jump(kLeft); }
void JumpRight() { Jump(kRight); }

void ContinueJump() {
  const int phase = JumpPhase;
  if (phase == 0) return;
  const Side side = phase > 0 ? kRight : kLeft;
  const int p = phase > 0 ? phase : -phase;
  const int one = side, two = 2 * side;

  int rise = 0;  // rows the move goes down (negative: up)
  bool stop = false;
  if (p <= 3) {
    stop = Stops(FigureRow < 2) || Stops(ColumnBlocked(FigureColumn + one, FigureRow - 1)) ||
           Stops(ColumnBlocked(FigureColumn + two, FigureRow - 1));
    if (stop) {
      // The figure keeps its jump picture; the falling of this step takes over.
      JumpPhase = 0;
      return;
    }
    rise = -1;
  } else if (p <= 5) {
    stop = Stops(FigureRow > 17) || Stops(ColumnBlocked(FigureColumn + one, FigureRow)) ||
           Stops(ColumnBlocked(FigureColumn + two, FigureRow)) || Stops(StandsFirm());
  } else if (p <= 15) {
    stop = Stops(FigureRow > 17) || Stops(ColumnBlocked(FigureColumn + one, FigureRow + 1)) ||
           Stops(ColumnBlocked(FigureColumn + two, FigureRow + 1)) || Stops(StandsFirm());
    rise = 1;
  } else {
    stop = true;
  }
  if (stop) {
    LandFigure();
    return;
  }

  EraseFigure();
  FigureColumn += side;
  FigureRow += rise;
  DrawFigure(side == kRight ? PictureJumpRight : PictureJumpLeft);
  AnimationDelay(5);
  JumpPhase = static_cast<int16_t>(phase + side);
}

void FallStep() {
  if (FigureRow >= 18 || OnLadder || JumpPhase != 0) return;
  if (StandsFirm()) return;
  Output().Write(kEsc + "[0m");
  EraseFigure();
  FigureRow += 1;
  DrawFigure(PictureStanding);
  AnimationDelay(5);
}

void CheckSpikes() {
  const int16_t before = Health;
  if (FigureRow < 18) {
    const int feet = FigureRow + 3;
    if (MapBuffer.Cell(FigureColumn - 1, feet) == CellSpikes || MapBuffer.Cell(FigureColumn, feet) == CellSpikes ||
        MapBuffer.Cell(FigureColumn + 1, feet) == CellSpikes)
      HurtFigure(1);
  }
  if (Health != before) DrawHealth();
}

void HurtFigure(int amount) {
  ShowMessage("Ouch!");
  // The picture drawn last.
  const std::string& picture =
      !OnLadder ? PictureStanding : (ClimbFrame ? PictureClimbB : PictureClimbA);
  DrawFigure(kEsc + "[31;1;40m" + picture);
  AnimationDelay(5);
  DrawFigure("\a" + kEsc + "[33;1;40m" + picture);
  AnimationDelay(5);
  DrawFigure(kEsc + "[0m" + picture);
  Health = static_cast<int16_t>(Health - amount);
}

void AnimationDelay(int count) {
  const int steps = count > 0 ? count : 1;
  for (int i = 0; i < steps; ++i) MoveShots();
  ScrollMessage();
}
