#include "game/play_screen.h"

#include <array>
#include <utility>

#include "door/output.h"
#include "door/status_line.h"
#include "game/critters.h"
#include "game/figure_pictures.h"
#include "game/game_state.h"
#include "maps/map_buffer.h"
#include "shell/user_base.h"
#include "util/text.h"

namespace {

const std::string kEsc = "\x1b";

struct CellLook {
  uint8_t code;
  const char* colour;  // SGR parameters
  char character;
};

// The drawn codes, in the order the map passes draw them.
constexpr std::array<CellLook, 17> kCellLooks{{
    {CellWallDouble, "1;37;44", '\xCD'},
    {CellThinFloor, "1;37;44", '\xC4'},
    {CellPillar, "1;37;44", '\xBA'},
    {CellThinWall, "1;37;44", '\xB3'},
    {CellLadderLeft, "0;33;40", '\xC7'},
    {CellLadderMiddle, "0;33;40", '\xC4'},
    {CellLadderRight, "0;33;40", '\xB6'},
    {CellSpikes, "31;1;40", '^'},
    {CellHealth, "37;1;41", '+'},
    {CellAmmo, "33;1;40", '\xEF'},
    {CellGoal, "0;1", '\xEA'},
    {CellBonus, "33;1;40", '\x9B'},
    {CellPortal1, "33;1;40", '\xEA'},
    {CellPortal2, "31;1;40", '\xEA'},
    {CellPortal3, "32;1;40", '\xEA'},
    {CellPortal4, "34;1;40", '\xEA'},
    {CellPortal5, "35;1;40", '\xEA'},
}};

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

const std::string kTopFrame = Repeat('\xC4', 65) + " H = Help " + Repeat('\xC4', 4);
const std::string kPanelLine = "\xC4 Health            \xC4\xC4\xC4\xC4 Ammo: " + Repeat('\xC4', 13) +
                               " Score: " + Repeat('\xC4', 13) + " Q = Quit " + Repeat('\xC4', 4);

const std::string kPanelColour = kEsc + "[0;30;47m";
const std::string kReset = kEsc + "[0m";

// A number on the panel: the lines behind it wipe the tail of a longer
// number drawn before.
std::string PanelNumber(int16_t value) {
  return kPanelColour + DecimalText(value) + " " + Repeat('\xC4', 8);
}

std::string HealthColour(int16_t health) {
  if (health == 0) return kEsc + "[0;30;47m";
  if (health >= 1 && health <= 3) return kEsc + "[0;31;47m";
  if (health >= 4 && health <= 6) return kEsc + "[1;33;47m";
  return kEsc + "[0;32;47m";
}

}  // namespace

std::string CellPicture(uint8_t code) {
  for (const CellLook& look : kCellLooks)
    if (look.code == code) return kEsc + "[" + look.colour + "m" + look.character;
  return "";
}

void DrawPlayScreen(bool placeAtStart) {
  DoorWrite(kEsc + "[0m" + kEsc + "[2J" + kEsc + "[30;47m" + kEsc + "[H");
  DoorWrite(kTopFrame);
  DoorWrite(CutText(kEsc + "[1;10H " + MapBuffer.MapTitle() + " " + kEsc + "[22H"));
  DoorWrite(kPanelLine);

  for (int row = 1; row <= kMapRows; ++row) {
    const uint8_t* cells = MapBuffer.bytes.data() + MapImage::GridOffset(1, row);
    const std::string rowText = DecimalText(row + 1);
    for (const CellLook& look : kCellLooks) DrawRowPass(look.code, rowText, look.colour, look.character, cells);
    DoorWrite(kReset);
  }

  if (placeAtStart) {
    FigureColumn = MapBuffer.StartColumn();
    FigureRow = MapBuffer.StartRow();
  }
  DoorWriteAt(FigureColumn, FigureRow + 1, PictureStanding);

  DrawHealth();
  DrawAmmo();
  DrawScore();
  DrawCritters();
}

void DrawRowPass(uint8_t code, const std::string& rowText, const std::string& colour,
                 char character, const uint8_t* cells) {
  DoorWrite(kEsc + "[" + colour + "m");
  DoorWrite(kEsc + "[" + rowText + "H");
  int i = 1;
  while (i <= kMapColumns) {
    std::string run;
    while (i <= kMapColumns && cells[i - 1] == code) {
      run.push_back(character);
      ++i;
    }
    DoorWrite(run);
    int skipped = 0;
    while (i <= kMapColumns && cells[i - 1] != code) {
      ++skipped;
      ++i;
    }
    if (skipped > 0) DoorWrite(kEsc + "[" + DecimalText(skipped) + "C");
  }
}

void DrawCell(int column, int row) {
  DoorGotoXY(column, row + 1);
  const uint8_t code = MapBuffer.Cell(column, row);
  if (code == CellEmpty) {
    DoorWrite(kEsc + "[0m ");
    return;
  }
  DoorWrite(CellPicture(code));
}

void RedrawFigureArea() {
  for (int row = FigureRow; row <= FigureRow + 2; ++row)
    for (int column = FigureColumn - 1; column <= FigureColumn + 1; ++column) DrawCell(column, row);
  DoorWrite(kReset);
}

void DrawHealth() {
  DoorGotoXY(10, 22);
  std::string bar = HealthColour(Health);
  for (int i = 1; i <= 10; ++i) bar.push_back(i <= Health ? '\xFE' : '\xFA');
  DoorWrite(bar + kReset);
}

void DrawAmmo() {
  DoorGotoXY(32, 22);
  DoorWrite(PanelNumber(Ammo) + kReset);
}

void DrawScore() {
  DoorGotoXY(53, 22);
  DoorWrite(PanelNumber(LevelScore) + kReset);
}

void DrawCritters() {
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    const ConstCritterRecord critter = std::as_const(MapBuffer).Critter(slot);
    if (!critter.Present()) continue;
    DoorGotoXY(critter.Column(), critter.Row() + 1);
    DrawCritterText(critter.Picture());
  }
  DoorWrite(kReset);
}

void ShowMessage(const std::string& text) {
  if (!UserRecord.ShowMessages) return;
  MessageColumn = static_cast<int16_t>(75 - static_cast<int>(text.size()));
  MessageText = text;
  DoorGotoXY(MessageColumn, 23);
  DoorWrite(kEsc + "[0;1m" + text);
  RemoteClock = false;
}

void ScrollMessage() {
  if (MessageText.empty()) {
    RemoteClock = true;
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (MessageColumn == 1) {
      if (!MessageText.empty()) MessageText.erase(0, 1);
    } else {
      --MessageColumn;
    }
  }
  DoorGotoXY(1, 23);
  DoorWrite(kEsc + "[0;1m" + Repeat(' ', 79));
  DoorGotoXY(MessageColumn, 23);
  DoorWrite(MessageText);
  DoorWrite(kReset);
}
