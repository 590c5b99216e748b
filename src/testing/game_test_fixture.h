// What every game test starts from: a fake platform, program-start state in
// every room the game uses, a caller on COM1 (so the bytes sent are in
// `fake.serial.sent`), an hour of call time, and an empty map that a test
// lays out from strings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/status_line.h"
#include "game/critters.h"
#include "testing/fresh_call.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "maps/map_source.h"
#include "platform/fake_platform.h"
#include "shell/levels.h"
#include "shell/user_base.h"
#include "util/clock.h"
#include "util/scratch_directory.h"

inline const std::string ESC = "\x1b";

// The cell code a character stands for in a laid-out map row: the map
// sources' legend, but for the letters the tests have always drawn these
// cells with; any other character is an empty cell (' ' and '.', say).
inline uint8_t CellOfChar(char ch) {
  switch (ch) {
    case '|': return CellPillar;
    case '!': return CellThinWall;
    case '#': return 5;  // invisible, occupied
    case 'H': return CellLadderMiddle;
    case 'a': return CellAmmo;
    default: return map_format::CellOfCharacter(ch).value_or(CellEmpty);
  }
}

// Lays `rows` into the grid of `map`, the first string at map row
// `firstRow`, each string's first character at column `firstColumn`.
inline void LayCells(MapImage& map, const std::vector<std::string>& rows, int firstRow = 1,
                     int firstColumn = 1) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      map.SetCell(firstColumn + static_cast<int>(j), firstRow + static_cast<int>(i), CellOfChar(rows[i][j]));
}

// A whole row of one code.
inline void FillRow(MapImage& map, int row, uint8_t code) {
  for (int column = 1; column <= kMapColumns; ++column) map.SetCell(column, row, code);
}

class GameTest : public ::testing::Test {
 protected:
  GameTest() {
    EXPECT_TRUE(scratch_.Made());
    ResetGameRooms(run);
    EXPECT_TRUE(StartCallOnComOne("Test Caller"));
    fake.serial.sent.clear();
  }

#ifdef QUABBLER_SOURCE_DIR
  // The levels file the door ships, copied from the sources and loaded.
  static void LoadShippedLevels() {
    std::filesystem::copy_file(std::filesystem::path(QUABBLER_SOURCE_DIR) / "data" / "Quabbler.Lvs",
                               "Quabbler.Lvs");
    LoadLevels();
  }
#endif

  // Lays rows into the map of the test's run.
  void Lay(const std::vector<std::string>& rows, int firstRow = 1, int firstColumn = 1) {
    LayCells(run.Map, rows, firstRow, firstColumn);
  }

  // Puts the figure's head at (column, row), standing, not jumping.
  void PlaceFigure(int column, int row) {
    run.FigureColumn = static_cast<int16_t>(column);
    run.FigureRow = static_cast<int16_t>(row);
    run.JumpPhase = 0;
    run.OnLadder = false;
  }

  // Fills critter slot `slot` with a critter of one row and `width` columns
  // whose picture is that many "M" and blank that many blanks; it last
  // moved long ago, so it is due.
  CritterRecord AddCritter(int slot, int column, int row, int step, int width = 1, int height = 1,
                           int hitPoints = 1, int kind = 1, int behaviour = 0) {
    CritterRecord critter = run.Map.Critter(slot);
    critter.SetColumn(static_cast<int16_t>(column));
    critter.SetRow(static_cast<int16_t>(row));
    critter.SetStep(static_cast<int16_t>(step));
    critter.SetWidth(static_cast<int16_t>(width));
    critter.SetHeight(static_cast<int16_t>(height));
    critter.SetHitPoints(static_cast<int16_t>(hitPoints));
    critter.SetKind(static_cast<int16_t>(kind));
    critter.SetBehaviour(static_cast<int16_t>(behaviour));
    critter.SetLastMove(TickCount() - 100);
    critter.SetPicture(std::string(static_cast<std::size_t>(width), 'M'));
    critter.SetBlank(std::string(static_cast<std::size_t>(width), ' '));
    return critter;
  }

  // The bytes sent to the caller since the last call, and forgets them.
  std::string TakeSent() {
    std::string sent = fake.serial.sent;
    fake.serial.sent.clear();
    return sent;
  }

  // The character on the local screen at map cell (column, row).
  char ScreenAt(int column, int row) const {
    return static_cast<char>(fake.screen.At(column, row + 1).ch);
  }

  // The local screen's rows of the figure's 3 x 3 area around its head.
  std::vector<std::string> FigureOnScreen() const {
    std::vector<std::string> rows;
    for (int r = run.FigureRow; r <= run.FigureRow + 2; ++r)
      rows.push_back(fake.ScreenRow(r + 1).substr(static_cast<std::size_t>(run.FigureColumn - 2), 3));
    return rows;
  }

  static int Count(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
  }

  // Moves the virtual clock to the first moment of a new tick.
  void AdvanceToNextTick() {
    const int32_t tick = TickCount();
    while (TickCount() == tick) fake.Advance(1);
  }

  // The sysop's maps the test's run loads from.
  SysopMapTable& TestSysopMaps() { return testRun_.sysopMaps; }

  platform::FakePlatform fake;
  ScratchDirectory scratch_{"game_test_"};
  TestRun testRun_;
  // The run the test plays, handed to every rule it calls.
  LevelRun& run = testRun_.run;
};
