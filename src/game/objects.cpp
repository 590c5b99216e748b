/*
 * Carries out what happens when the figure takes an object. The code in the cell picks the effect:
 * a counter of the run goes up and its panel field is redrawn, the level is marked complete, or a
 * portal replaces the map. Packs, bonuses and the goal are emptied in the map as well as on the
 * screen, so the same cell cannot be taken twice.
 */
#include "game/objects.h"
#include "game/play_output.h"

#include <utility>

#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "game/play_screen.h"
#include "shell/levels.h"
#include "shell/user_base.h"


namespace {

constexpr int16_t kMaxHealth = 10;
constexpr int16_t kAmmoPerPack = 3;

// The taken object's cell: empty in the map and blank on the screen.
void EmptyCell(LevelRun& run, int x, int y) {
  run.Map.SetCell(x, y, CellEmpty);
  run.Output().GotoXY(x, y + 1);
  run.Output().Write(" ");
}

void TakePortal(LevelRun& run, int k) {
  // The target must be read out first: LoadMap overwrites run.Map, and the portal records lie in
  // it.
  const ConstPortalRecord portal = std::as_const(run.Map).Portal(k);
  const int16_t targetColumn = portal.TargetColumn();
  const int16_t targetRow = portal.TargetRow();
  const int16_t mapIndex = portal.MapIndex();

  LoadMap(run.Entry().MapName, mapIndex, run.Map, run.SysopMaps());
  run.JumpPhase = 0;
  run.OnLadder = false;
  run.MessageText.clear();
  run.ClearShotSlots();
  // The portal's target replaces the loaded map's own start, so that FigurePlace::MapStart puts
  // the figure there.
  run.Map.SetStartColumn(static_cast<uint8_t>(targetColumn));
  run.Map.SetStartRow(static_cast<uint8_t>(targetRow));
  DrawPlayScreen(run, FigurePlace::MapStart);
  ++run.PortalsTaken;
}

}  // namespace

bool TakeObject(LevelRun& run, int x, int y) {
  const uint8_t code = run.Map.Cell(x, y);
  switch (code) {
    case CellHealth:
      run.Map.SetCell(x, y, CellEmpty);
      run.Health = static_cast<int16_t>(run.Health + 1);
      // From 9 the pack gives 10 and the message; from 10 the sum 11 is cut back to 10 without
      // one.
      if (run.Health > kMaxHealth)
        run.Health = kMaxHealth;
      else
        ShowMessage(run, "Health Power-Up!");
      run.Output().GotoXY(x, y + 1);
      run.Output().Write(" ");
      DrawHealth(run);
      return true;
    case CellAmmo:
      EmptyCell(run, x, y);
      run.Ammo = static_cast<int16_t>(run.Ammo + kAmmoPerPack);
      ShowMessage(run, "Ammo!");
      DrawAmmo(run);
      return true;
    case CellGoal:
      // The level run notices it once the current game step is over.
      EmptyCell(run, x, y);
      run.LevelComplete = true;
      return true;
    case CellBonus:
      run.Map.SetCell(x, y, CellEmpty);
      run.LevelScore = static_cast<int16_t>(run.LevelScore + 1);
      run.Output().GotoXY(x, y + 1);
      run.Output().Write(" ");
      ShowMessage(run, "Bonus!");
      DrawScore(run);
      return true;
    case CellPortal1:
    case CellPortal2:
    case CellPortal3:
    case CellPortal4:
    case CellPortal5:
      // The portal codes follow one another, so the third, 17, gives 17 - 15 + 1 = record 3.
      TakePortal(run, code - CellPortal1 + 1);
      return true;
    default:
      return false;
  }
}
