/*
 * Turns the state of a run into escape sequences and characters, all sent through run.Output(). A
 * whole draw lays down the frame and panel line first, then the map row by row, the figure, the
 * panel's values and the critters, so that later parts overwrite earlier ones. The smaller
 * operations redraw a single part from the run's present fields and so must be called after the
 * field has changed. The map starts on screen row 2, which is why map rows get 1 added. The
 * message line keeps its text and column in the run between calls.
 */
#include "game/play_screen.h"
#include "game/play_output.h"

#include <array>
#include <utility>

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
  // Ten columns for a one-digit value: when 10 becomes 9, the space covers the old 0.
  return kPanelColour + DecimalText(value) + " " + Repeat('\xC4', 8);
}

std::string HealthColour(int16_t health) {
  // Only 0 to 6 are tested, so a negative value gets the same green as 7 and above.
  if (health == 0) return kEsc + "[0;30;47m";
  if (health >= 1 && health <= 3) return kEsc + "[0;31;47m";
  if (health >= 4 && health <= 6) return kEsc + "[1;33;47m";
  return kEsc + "[0;32;47m";
}

}  // namespace

std::string CellPicture(uint8_t code) {
  // A code without an entry gives an empty text, which draws nothing and leaves the old character
  // on the screen.
  for (const CellLook& look : kCellLooks)
    if (look.code == code) return kEsc + "[" + look.colour + "m" + look.character;
  return "";
}

void DrawPlayScreen(LevelRun& run, FigurePlace place) {
  // Colours are reset before the clear because many terminals fill the cleared screen with the
  // colour in force.
  run.Output().Write(kEsc + "[0m" + kEsc + "[2J" + kEsc + "[30;47m" + kEsc + "[H");
  run.Output().Write(kTopFrame);
  run.Output().Write(CutText(kEsc + "[1;10H " + run.Map.MapTitle() + " " + kEsc + "[22H"));
  run.Output().Write(kPanelLine);

  for (int row = 1; row <= kMapRows; ++row) {
    const uint8_t* cells = run.Map.bytes.data() + MapImage::GridOffset(1, row);
    const std::string rowText = DecimalText(row + 1);
    for (const CellLook& look : kCellLooks) DrawRowPass(run, look.code, rowText, look.colour, look.character, cells);
    run.Output().Write(kReset);
  }

  // The figure's fields must be set before the picture is placed; with Kept they stay as they are.
  if (place == FigurePlace::MapStart) {
    run.FigureColumn = run.Map.StartColumn();
    run.FigureRow = run.Map.StartRow();
  }
  run.Output().WriteAt(run.FigureColumn, run.FigureRow + 1, PictureStanding);

  DrawHealth(run);
  DrawAmmo(run);
  DrawScore(run);
  DrawCritters(run);
}

void DrawRowPass(LevelRun& run, uint8_t code, const std::string& rowText, const std::string& colour,
                 char character, const uint8_t* cells) {
  run.Output().Write(kEsc + "[" + colour + "m");
  run.Output().Write(kEsc + "[" + rowText + "H");
  int i = 1;
  // Each turn takes a stretch of the code, possibly empty, then a stretch of other codes. Three
  // walls at the start of a row send three characters and a jump of 77. Both inner loops test the
  // column before reading the cell, so cells[80] is never touched.
  while (i <= kMapColumns) {
    std::string stretch;
    while (i <= kMapColumns && cells[i - 1] == code) {
      stretch.push_back(character);
      ++i;
    }
    run.Output().Write(stretch);
    int skipped = 0;
    while (i <= kMapColumns && cells[i - 1] != code) {
      ++skipped;
      ++i;
    }
    if (skipped > 0) run.Output().Write(kEsc + "[" + DecimalText(skipped) + "C");
  }
}

void DrawCell(LevelRun& run, int column, int row) {
  run.Output().GotoXY(column, row + 1);
  const uint8_t code = run.Map.Cell(column, row);
  // An empty cell needs its own blank, since CellPicture gives no text for it and a taken object
  // or passing figure would stay visible.
  if (code == CellEmpty) {
    run.Output().Write(kEsc + "[0m ");
    return;
  }
  run.Output().Write(CellPicture(code));
}

void RedrawFigureArea(LevelRun& run) {
  // FigureColumn is the middle of the figure and FigureRow its top: at (10, 5) the cells are
  // columns 9 to 11 of rows 5 to 7.
  for (int row = run.FigureRow; row <= run.FigureRow + 2; ++row)
    for (int column = run.FigureColumn - 1; column <= run.FigureColumn + 1; ++column) DrawCell(run, column, row);
  run.Output().Write(kReset);
}

void DrawHealth(LevelRun& run) {
  run.Output().GotoXY(10, 22);
  std::string bar = HealthColour(run.Health);
  // The bar is ten marks wide for every value: 5 gives five full marks, -1 none and 12 all ten.
  for (int i = 1; i <= 10; ++i) bar.push_back(i <= run.Health ? '\xFE' : '\xFA');
  run.Output().Write(bar + kReset);
}

void DrawAmmo(LevelRun& run) {
  run.Output().GotoXY(32, 22);
  run.Output().Write(PanelNumber(run.Ammo) + kReset);
}

void DrawScore(LevelRun& run) {
  run.Output().GotoXY(53, 22);
  run.Output().Write(PanelNumber(run.LevelScore) + kReset);
}

void DrawCritters(LevelRun& run) {
  for (int slot = 1; slot <= kCritterSlots; ++slot) {
    const ConstCritterRecord critter = std::as_const(run.Map).Critter(slot);
    if (!critter.Present()) continue;
    run.Output().GotoXY(critter.Column(), critter.Row() + 1);
    DrawCritterText(run, critter.Picture());
  }
  run.Output().Write(kReset);
}

void ShowMessage(LevelRun& run, const std::string& text) {
  if (!run.Settings().showMessages) return;
  // A text of 5 characters starts at column 70 and so fills columns 70 to 74.
  run.MessageColumn = static_cast<int16_t>(75 - static_cast<int>(text.size()));
  run.MessageText = text;
  run.Output().GotoXY(run.MessageColumn, 23);
  run.Output().Write(kEsc + "[0;1m" + text);
  run.Output().ShowRemoteClock(false);
}

void ScrollMessage(LevelRun& run) {
  // The clock returns only on the call after the text has run out, because the call that empties
  // it still has to wipe the row.
  if (run.MessageText.empty()) {
    run.Output().ShowRemoteClock(true);
    return;
  }
  // Each pass is one step, so a single call can do both kinds: from column 2 the first pass
  // reaches column 1 and the second eats a character.
  for (int pass = 0; pass < 2; ++pass) {
    if (run.MessageColumn == 1) {
      if (!run.MessageText.empty()) run.MessageText.erase(0, 1);
    } else {
      --run.MessageColumn;
    }
  }
  run.Output().GotoXY(1, 23);
  run.Output().Write(kEsc + "[0;1m" + Repeat(' ', 79));
  run.Output().GotoXY(run.MessageColumn, 23);
  run.Output().Write(run.MessageText);
  run.Output().Write(kReset);
}
