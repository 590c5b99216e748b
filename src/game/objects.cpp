#include "game/objects.h"
#include "game/play_output.h"

#include <utility>

#include "door/output.h"
#include "game/game_state.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "game/play_screen.h"
#include "shell/levels.h"
#include "shell/user_base.h"

uint32_t PortalsTaken = 0;

namespace {

constexpr int16_t kMaxHealth = 10;
constexpr int16_t kAmmoPerPack = 3;

// The taken object's cell: empty in the map and blank on the screen.
void EmptyCell(int x, int y) {
  MapBuffer.SetCell(x, y, CellEmpty);
  Output().GotoXY(x, y + 1);
  Output().Write(" ");
}

// The map name of the level being played. A level number outside the table
// names no map, which LoadMap turns into its fatal error.
std::string CurrentMapName() {
  const int32_t level = UserRecord.CurrentLevel;
  if (level < 1 || level > kMaxLevels) return "";
  return LevelTable[static_cast<std::size_t>(level)].MapName;
}

void TakePortal(int k) {
  const ConstPortalRecord portal = std::as_const(MapBuffer).Portal(k);
  const int16_t targetColumn = portal.TargetColumn();
  const int16_t targetRow = portal.TargetRow();
  const int16_t mapIndex = portal.MapIndex();

  LoadMap(CurrentMapName(), mapIndex);
  JumpPhase = 0;
  OnLadder = false;
  MessageText.clear();
  ClearShotSlots();
  MapBuffer.SetStartColumn(static_cast<uint8_t>(targetColumn));
  MapBuffer.SetStartRow(static_cast<uint8_t>(targetRow));
  DrawPlayScreen(true);
  ++PortalsTaken;
}

}  // namespace

bool TakeObject(int x, int y) {
  const uint8_t code = MapBuffer.Cell(x, y);
  switch (code) {
    case CellHealth:
      MapBuffer.SetCell(x, y, CellEmpty);
      Health = static_cast<int16_t>(Health + 1);
      if (Health > kMaxHealth)
        Health = kMaxHealth;
      else
        ShowMessage("Health Power-Up!");
      Output().GotoXY(x, y + 1);
      Output().Write(" ");
      DrawHealth();
      return true;
    case CellAmmo:
      EmptyCell(x, y);
      Ammo = static_cast<int16_t>(Ammo + kAmmoPerPack);
      ShowMessage("Ammo!");
      DrawAmmo();
      return true;
    case CellGoal:
      // The level run notices it once the current game step is over.
      EmptyCell(x, y);
      LevelComplete = true;
      return true;
    case CellBonus:
      MapBuffer.SetCell(x, y, CellEmpty);
      LevelScore = static_cast<int16_t>(LevelScore + 1);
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
