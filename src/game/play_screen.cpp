#include "game/play_screen.h"
#include "game/play_output.h"

#include <array>
#include <utility>

#include "door/output.h"
#include "door/status_line.h"
#include "game/critters.h"
#include "game/figure_pictures.h"
#include "game/level_run.h"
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

void DrawPlayScreen(FigurePlace place) {
  Output().Write(kEsc + "[0m" + kEsc + "[2J" + kEsc + "[30;47m" + kEsc + "[H");
  Output().Write(kTopFrame);
  Output().Write(CutText(kEsc + "[1;10H " + InPlay().Map.MapTitle() + " " + kEsc + "[22H"));
  Output().Write(kPanelLine);

  for (int row = 1; row <= kMapRows; ++row) {
    const uint8_t* cells = InPlay().Map.bytes.data() + MapImage::GridOffset(1, row);
    const std::string rowText = DecimalText(row + 1);
    for (const CellLook& look : kCellLooks) DrawRowPass(look.code, rowText, look.colour, look.character, cells);
    Output().Write(kReset);
  }

  if (place == FigurePlace::MapStart) {
    InPlay().FigureColumn = InPlay().Map.StartColumn();
    InPlay().FigureRow = InPlay().Map.StartRow();
  }
  Output().WriteAt(InPlay().FigureColumn, InPlay().FigureRow + 1, PictureStanding);

  DrawHealth();
  DrawAmmo();
  DrawScore();
  DrawCritters();
}

void DrawRowPass(uint8_t code, const std::string& rowText, const std::string& colour,
                 char character, const uint8_t* cells) {
  Output().Write(kEsc + "[" + colour + "m");
  Output().Write(kEsc + "[" + rowText + "H");
  int i = 1;
  while (i <= kMapColumns) {
    std::string run;
    while (i <= kMapColumns && cells[i - 1] == code) {
      run.push_back(character);
      ++i;
    }
    Output().Write(run);
    int skipped = 0;
    while (i <= kMapColumns && cells[i - 1] != code) {
      ++skipped;
      ++i;
    }
    if (skipped > 0) Output().Write(kEsc + "[" + DecimalText(skipped) + "C");
  }
}

void DrawCell(int column, int row) {
  Output().GotoXY(column, row + 1);
  const uint8_t code = InPlay().Map.Cell(column, row);
  if (code == CellEmpty) {
    Output().Write(kEsc + "[0m ");
    return;
  }
  Output().Write(CellPicture(code));
}

void RedrawFigureArea() {
  for (int row = InPlay().FigureRow; row <= InPlay().FigureRow + 2; ++row)
    for (int column = InPlay().FigureColumn - 1; column <= InPlay().FigureColumn + 1; ++column) DrawCell(column, row);
  Output().Write(kReset);
}

void DrawHealth() {
  Output().GotoXY(10, 22);
  std::string bar = HealthColour(InPlay().Health);
  for (int i = 1; i <= 10; ++i) bar.push_back(i <= InPlay().Health ? '\xFE' : '\xFA');
  Output().Write(bar + kReset);
}

void DrawAmmo() {
  Output().GotoXY(32, 22);
  Output().Write(PanelNumber(InPlay().Ammo) + kReset);
}

void DrawScore() {
  Output().GotoXY(53, 22);
  Output().Write(PanelNumber(InPlay().LevelScore) + kReset);
}

void DrawCritters() {
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    const ConstCritterRecord critter = std::as_const(InPlay().Map).Critter(slot);
    if (!critter.Present()) continue;
    Output().GotoXY(critter.Column(), critter.Row() + 1);
    DrawCritterText(critter.Picture());
  }
  Output().Write(kReset);
}

void ShowMessage(const std::string& text) {
  if (!InPlay().Settings().showMessages) return;
  InPlay().MessageColumn = static_cast<int16_t>(75 - static_cast<int>(text.size()));
  InPlay().MessageText = text;
  Output().GotoXY(InPlay().MessageColumn, 23);
  Output().Write(kEsc + "[0;1m" + text);
  Output().ShowRemoteClock(false);
}

void ScrollMessage() {
  if (InPlay().MessageText.empty()) {
    Output().ShowRemoteClock(true);
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (InPlay().MessageColumn == 1) {
      if (!InPlay().MessageText.empty()) InPlay().MessageText.erase(0, 1);
    } else {
      --InPlay().MessageColumn;
    }
  }
  Output().GotoXY(1, 23);
  Output().Write(kEsc + "[0;1m" + Repeat(' ', 79));
  Output().GotoXY(InPlay().MessageColumn, 23);
  Output().Write(InPlay().MessageText);
  Output().Write(kReset);
}
