#include "game/objects.h"
#include "game/play_output.h"

#include <utility>

#include "door/output.h"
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
void EmptyCell(int x, int y) {
  InPlay().Map.SetCell(x, y, CellEmpty);
  Output().GotoXY(x, y + 1);
  Output().Write(" ");
}

void TakePortal(int k) {
  const ConstPortalRecord portal = std::as_const(InPlay().Map).Portal(k);
  const int16_t targetColumn = portal.TargetColumn();
  const int16_t targetRow = portal.TargetRow();
  const int16_t mapIndex = portal.MapIndex();

  LoadMap(InPlay().Entry().MapName, mapIndex, InPlay().Map, InPlay().SysopMaps());
  InPlay().JumpPhase = 0;
  InPlay().OnLadder = false;
  InPlay().MessageText.clear();
  InPlay().ClearShotSlots();
  InPlay().Map.SetStartColumn(static_cast<uint8_t>(targetColumn));
  InPlay().Map.SetStartRow(static_cast<uint8_t>(targetRow));
  DrawPlayScreen(FigurePlace::MapStart);
  ++InPlay().PortalsTaken;
}

}  // namespace

bool TakeObject(int x, int y) {
  const uint8_t code = InPlay().Map.Cell(x, y);
  switch (code) {
    case CellHealth:
      InPlay().Map.SetCell(x, y, CellEmpty);
      InPlay().Health = static_cast<int16_t>(InPlay().Health + 1);
      if (InPlay().Health > kMaxHealth)
        InPlay().Health = kMaxHealth;
      else
        ShowMessage("Health Power-Up!");
      Output().GotoXY(x, y + 1);
      Output().Write(" ");
      DrawHealth();
      return true;
    case CellAmmo:
      EmptyCell(x, y);
      InPlay().Ammo = static_cast<int16_t>(InPlay().Ammo + kAmmoPerPack);
      ShowMessage("Ammo!");
      DrawAmmo();
      return true;
    case CellGoal:
      // The level run notices it once the current game step is over.
      EmptyCell(x, y);
      InPlay().LevelComplete = true;
      return true;
    case CellBonus:
      InPlay().Map.SetCell(x, y, CellEmpty);
      InPlay().LevelScore = static_cast<int16_t>(InPlay().LevelScore + 1);
      Output().GotoXY(x, y + 1);
      Output().Write(" ");
      ShowMessage("Bonus!");
      DrawScore();
      return true;
    case CellPortal1:
    case CellPortal2:
    case CellPortal3:
    case CellPortal4:
    case CellPortal5:
      TakePortal(code - CellPortal1 + 1);
      return true;
    default:
      return false;
  }
}
