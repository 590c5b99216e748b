#include "game/shots.h"

#include <array>
#include <utility>

#include "door/output.h"
#include "game/collision.h"
#include "game/critters.h"
#include "game/figure.h"
#include "game/figure_pictures.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "game/play_screen.h"
#include "game/play_output.h"
#include "platform/platform.h"
#include "shell/user_base.h"
#include "util/random.h"

namespace {

const std::string kEsc = "\x1b";
const std::string kShotText = kEsc + "[31;1;40m-";

constexpr uint32_t kShotStepMs = 50;
constexpr uint32_t kHitMs = 250;

void Shoot(int side) {
  if (InPlay().OnLadder) return;  // shooting while jumping or falling is fine
  ShotSlot* slot = nullptr;
  for (ShotSlot& candidate : InPlay().ShotSlots) {
    if (candidate.Direction == 0) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr || InPlay().Ammo < 1) return;
  // The shot starts beside the figure's body row.
  const int column = InPlay().FigureColumn + 2 * side;
  const int row = InPlay().FigureRow + 1;
  if (IsOccupied(column, row)) return;

  InPlay().Ammo = static_cast<int16_t>(InPlay().Ammo - 1);
  DrawAmmo();
  DrawFigure(PictureBlank);
  DrawFigure(side < 0 ? PictureShootLeft : PictureShootRight);
  Output().Write(kEsc + "[31;1;40m");
  Output().GotoXY(column, row + 1);
  Output().Write("-");
  Output().Write(kEsc + "[0m");
  Output().GotoXY(InPlay().FigureColumn, InPlay().FigureRow + 1);

  slot->Column = static_cast<int16_t>(column);
  slot->Row = static_cast<int16_t>(row);
  slot->Direction = static_cast<int16_t>(side);
  slot->Text = kShotText;
}

}  // namespace

void ShootLeft() { Shoot(-1); }
void ShootRight() { Shoot(1); }

int ShotsInFlight() {
  int count = 0;
  for (const ShotSlot& slot : InPlay().ShotSlots)
    if (slot.Direction != 0) ++count;
  return count;
}

void MoveShots() {
  for (ShotSlot& shot : InPlay().ShotSlots) {
    if (shot.Direction == 0) continue;
    Output().GotoXY(shot.Column, shot.Row + 1);
    Output().Write(" ");
    shot.Column = static_cast<int16_t>(shot.Column + shot.Direction);
    if (shot.Column < 1 || shot.Column > kMapColumns) {
      shot.Direction = 0;
    } else if (IsOccupied(shot.Column, shot.Row)) {
      ShotHits(shot.Column, shot.Row);
      shot.Direction = 0;
    } else {
      // A shot flying right is already there: the blank moved the cursor on.
      if (shot.Direction < 0) Output().GotoXY(shot.Column, shot.Row + 1);
      Output().Write(shot.Text);
      Output().Write(kEsc + "[0m");
    }
  }
  Output().Pause(kShotStepMs);
  // A jump or a fall is many steps without the game loop's watch between
  // them: a caller who hangs up (or the board's signal) meanwhile ends the
  // call now, not at the end of the animation.
  Output().WatchLine();
}

void ShotHits(int x, int y) {
  Output().GotoXY(x, y + 1);
  Output().Write(kEsc + "[1;31;40mX");

  const uint8_t code = InPlay().Map.Cell(x, y);
  if (code == CellThinWall) {
    InPlay().Map.SetCell(x, y, CellEmpty);
  } else if (code == CellBonus) {
    InPlay().Map.SetCell(x, y, CellEmpty);
    ShowMessage("Hey! You just destroyed a bonus!");
  }

  // Critters whose areas overlap at the struck cell are all hit.
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    CritterRecord critter = InPlay().Map.Critter(slot);
    if (!critter.Covers(x, y)) continue;
    critter.SetHitPoints(static_cast<int16_t>(critter.HitPoints() - 1));
    Output().Write("\a");
    if (critter.HitPoints() > 0) continue;
    const int kind = critter.Kind();
    if (kind >= 1 && kind <= kKillSlots) ++InPlay().Kills()[static_cast<std::size_t>(kind - 1)];
    Output().GotoXY(critter.Column(), critter.Row() + 1);
    Output().Write("\a");
    DrawCritterText(critter.Blank());
    PraiseKill();
    critter.SetColumn(0);
  }

  Output().Pause(kHitMs);  // the X stays meanwhile
  DrawCell(x, y);
  Output().Write(kEsc + "[0m");
}

void PraiseKill() {
  static const std::array<std::string, 3> kPraise = {"Got 'Em!", "Nice Shooting!",
                                                     "Scratch annother critter!"};
  ShowMessage(kPraise[static_cast<std::size_t>(RandomBelow(3))]);
}
