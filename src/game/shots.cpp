#include "game/shots.h"

#include <array>
#include <utility>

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

void Shoot(LevelRun& run, int side) {
  if (run.OnLadder) return;  // shooting while jumping or falling is fine
  ShotSlot* slot = nullptr;
  for (ShotSlot& candidate : run.ShotSlots) {
    if (candidate.Direction == 0) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr || run.Ammo < 1) return;
  // The shot starts beside the figure's body row.
  const int column = run.FigureColumn + 2 * side;
  const int row = run.FigureRow + 1;
  if (IsOccupied(run, column, row)) return;

  run.Ammo = static_cast<int16_t>(run.Ammo - 1);
  DrawAmmo(run);
  DrawFigure(run, PictureBlank);
  DrawFigure(run, side < 0 ? PictureShootLeft : PictureShootRight);
  run.Output().Write(kEsc + "[31;1;40m");
  run.Output().GotoXY(column, row + 1);
  run.Output().Write("-");
  run.Output().Write(kEsc + "[0m");
  run.Output().GotoXY(run.FigureColumn, run.FigureRow + 1);

  slot->Column = static_cast<int16_t>(column);
  slot->Row = static_cast<int16_t>(row);
  slot->Direction = static_cast<int16_t>(side);
  slot->Text = kShotText;
}

}  // namespace

void ShootLeft(LevelRun& run) { Shoot(run, -1); }
void ShootRight(LevelRun& run) { Shoot(run, 1); }

int ShotsInFlight(LevelRun& run) {
  int count = 0;
  for (const ShotSlot& slot : run.ShotSlots)
    if (slot.Direction != 0) ++count;
  return count;
}

void MoveShots(LevelRun& run) {
  for (ShotSlot& shot : run.ShotSlots) {
    if (shot.Direction == 0) continue;
    run.Output().GotoXY(shot.Column, shot.Row + 1);
    run.Output().Write(" ");
    shot.Column = static_cast<int16_t>(shot.Column + shot.Direction);
    if (shot.Column < 1 || shot.Column > kMapColumns) {
      shot.Direction = 0;
    } else if (IsOccupied(run, shot.Column, shot.Row)) {
      ShotHits(run, shot.Column, shot.Row);
      shot.Direction = 0;
    } else {
      // A shot flying right is already there: the blank moved the cursor on.
      if (shot.Direction < 0) run.Output().GotoXY(shot.Column, shot.Row + 1);
      run.Output().Write(shot.Text);
      run.Output().Write(kEsc + "[0m");
    }
  }
  run.Output().Pause(kShotStepMs);
  // A jump or a fall is many steps without the game loop's watch between
  // them: a caller who hangs up (or the board's signal) meanwhile ends the
  // call now, not at the end of the animation.
  run.Output().WatchLine();
}

void ShotHits(LevelRun& run, int x, int y) {
  run.Output().GotoXY(x, y + 1);
  run.Output().Write(kEsc + "[1;31;40mX");

  const uint8_t code = run.Map.Cell(x, y);
  if (code == CellThinWall) {
    run.Map.SetCell(x, y, CellEmpty);
  } else if (code == CellBonus) {
    run.Map.SetCell(x, y, CellEmpty);
    ShowMessage(run, "Hey! You just destroyed a bonus!");
  }

  // Critters whose areas overlap at the struck cell are all hit.
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    CritterRecord critter = run.Map.Critter(slot);
    if (!critter.Covers(x, y)) continue;
    critter.SetHitPoints(static_cast<int16_t>(critter.HitPoints() - 1));
    run.Output().Write("\a");
    if (critter.HitPoints() > 0) continue;
    const int kind = critter.Kind();
    if (kind >= 1 && kind <= kKillSlots) ++run.Kills()[static_cast<std::size_t>(kind - 1)];
    run.Output().GotoXY(critter.Column(), critter.Row() + 1);
    run.Output().Write("\a");
    DrawCritterText(run, critter.Blank());
    PraiseKill(run);
    critter.SetColumn(0);
  }

  run.Output().Pause(kHitMs);  // the X stays meanwhile
  DrawCell(run, x, y);
  run.Output().Write(kEsc + "[0m");
}

void PraiseKill(LevelRun& run) {
  static const std::array<std::string, 3> kPraise = {"Got 'Em!", "Nice Shooting!",
                                                     "Scratch annother critter!"};
  ShowMessage(run, kPraise[static_cast<std::size_t>(RandomBelow(3))]);
}
