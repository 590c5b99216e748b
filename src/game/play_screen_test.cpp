/*
 * Checks the play screen in two ways: by the exact bytes sent, fetched with TakeSent, and by what
 * the fake terminal then shows. The byte checks pin the order of the passes, colours and cursor
 * moves, while the screen checks show that the result lands in the right place. Most tests set up
 * the run, call TakeSent once to drop earlier output, make one drawing call and compare. Map
 * positions in the set-up appear one row lower in the expected sequences, and offsets into a
 * screen row count from 0 while columns count from 1.
 */
#include "game/play_screen.h"

#include "door/output.h"
#include "game/figure_pictures.h"
#include "testing/game_test_fixture.h"

namespace {

std::string Lines(int count) { return std::string(static_cast<std::size_t>(count), '\xC4'); }

class PlayScreenTest : public GameTest {};

// --- The map row passes ------------------------------------------------------

struct RowPassCase {
  const char* name;
  // Each sign of the layout stands for one cell code; '=' is the double wall, the code the pass is
  // asked for.
  std::string row;       // laid out from column 1, the rest of the row empty
  std::string expected;  // after the colour and the positioning
};

TEST_F(PlayScreenTest, RowPassDrawsItsCodeAndJumpsOverTheRest) {
  const std::vector<RowPassCase> cases = {
      // A row without the code still costs its pass.
      {"no cell of the code", "", ESC + "[80C"},
      {"run at the start, tail jumped", "===", "\xCD\xCD\xCD" + ESC + "[77C"},
      {"gap, cell, gap, last column", "  =" + std::string(76, ' ') + "=",
       ESC + "[2C\xCD" + ESC + "[76C\xCD"},
      {"other codes are jumped like empty ones", "=-=|", "\xCD" + ESC + "[1C\xCD" + ESC + "[77C"},
      {"whole row", std::string(80, '='), std::string(80, '\xCD')},
  };
  for (const RowPassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh map for each case keeps the cells of a longer earlier row out of a shorter one.
    run.Map = MapImage{};
    Lay({c.row}, 4);
    TakeSent();
    // The cells come from map row 4, while the text "5" is its screen row; the function does not
    // check that the two belong together.
    DrawRowPass(run, CellWallDouble, "5", "1;37;44", '\xCD', run.Map.bytes.data() + MapImage::GridOffset(1, 4));
    EXPECT_EQ(TakeSent(), ESC + "[1;37;44m" + ESC + "[5H" + c.expected);
  }
}

// Uses a map without cells, so that every pass reduces to a colour, a position and one jump, and
// the head and counts can be checked exactly.
TEST_F(PlayScreenTest, PlayScreenDrawsFramePanelAndEveryPassOfEveryRow) {
  run.Map.SetMapTitle("The Caves");
  run.Map.SetStartColumn(5);
  run.Map.SetStartRow(3);
  DrawPlayScreen(run, FigurePlace::MapStart);
  const std::string sent = TakeSent();

  const std::string head = ESC + "[0m" + ESC + "[2J" + ESC + "[30;47m" + ESC + "[H" + Lines(65) +
                           " H = Help " + Lines(4) + ESC + "[1;10H The Caves " + ESC + "[22H" +
                           "\xC4 Health            \xC4\xC4\xC4\xC4 Ammo: " + Lines(13) + " Score: " +
                           Lines(13) + " Q = Quit " + Lines(4);
  ASSERT_EQ(sent.substr(0, head.size()), head);
  // An empty map: 17 passes in each of the 20 rows, each a jump over 80.
  EXPECT_EQ(Count(sent, ESC + "[80C"), 20 * 17);
  // A second clear would wipe what had been drawn before it.
  EXPECT_EQ(Count(sent, ESC + "[2J"), 1);
  // Row 2's passes come in code order.
  const std::string row2 = ESC + "[1;37;44m" + ESC + "[2H" + ESC + "[80C" + ESC + "[1;37;44m" + ESC + "[2H" +
                           ESC + "[80C" + ESC + "[1;37;44m" + ESC + "[2H" + ESC + "[80C" + ESC +
                           "[1;37;44m" + ESC + "[2H" + ESC + "[80C" + ESC + "[0;33;40m" + ESC + "[2H";
  // The four wall passes look alike here, so it is the change to the ladder colour in the fifth
  // that shows the order.
  EXPECT_EQ(sent.substr(head.size(), row2.size()), row2);

  EXPECT_EQ(run.FigureColumn, 5);
  EXPECT_EQ(run.FigureRow, 3);
  // The start (5, 3) is a map position, so the figure's top goes to screen row 4.
  EXPECT_NE(sent.find(ESC + "[4;5H" + PictureStanding), std::string::npos);
  // Offset 9 is column 10, where the title with its two blanks begins.
  EXPECT_EQ(fake.ScreenRow(1).substr(9, 11), " The Caves ");
  EXPECT_EQ(fake.ScreenRow(22).substr(0, 9), "\xC4 Health ");
  // All ten marks are full because this test leaves the run's starting health alone.
  EXPECT_EQ(fake.ScreenRow(22).substr(9, 10), std::string(10, '\xFE'));
  EXPECT_EQ(fake.ScreenRow(22).substr(24, 7), " Ammo: ");
  EXPECT_EQ(fake.ScreenRow(22).substr(31, 10), "0 " + Lines(8));
  EXPECT_EQ(fake.ScreenRow(22).substr(52, 10), "0 " + Lines(8));
  EXPECT_EQ(fake.ScreenRow(22).substr(65, 14), " Q = Quit " + Lines(4));
  // The legs are the figure's third row: map row 5, screen row 6, and columns 4 to 6 around the
  // start column 5.
  EXPECT_EQ(fake.ScreenRow(6).substr(3, 3), "/ \\");
}

// Compares the entire stream, so an added, missing or reordered sequence fails even where the
// screen would look the same. A change to the drawing order must be made here too.
TEST_F(PlayScreenTest, PlayScreenBytesFromFrameToCritters) {
  run.Map.SetMapTitle("T");
  run.Map.SetStartColumn(5);
  run.Map.SetStartRow(3);
  // Slot 3 alone is filled; its map row 8 becomes screen row 9 at the end of the expected text.
  AddCritter(3, 30, 8, 1).SetPicture("@");
  run.Health = 5;
  run.Ammo = 7;
  run.LevelScore = 2;
  TakeSent();
  DrawPlayScreen(run, FigurePlace::MapStart);

  // The 17 drawn codes in pass order: walls, ladders, spikes, objects.
  const std::vector<std::string> colours = {"1;37;44", "1;37;44", "1;37;44", "1;37;44", "0;33;40", "0;33;40",
                                            "0;33;40", "31;1;40", "37;1;41", "33;1;40", "0;1",     "33;1;40",
                                            "33;1;40", "31;1;40", "32;1;40", "34;1;40", "35;1;40"};
  std::string expected = ESC + "[0m" + ESC + "[2J" + ESC + "[30;47m" + ESC + "[H" + Lines(65) + " H = Help " +
                         Lines(4) + ESC + "[1;10H T " + ESC + "[22H" + "\xC4 Health            \xC4\xC4\xC4\xC4 Ammo: " +
                         Lines(13) + " Score: " + Lines(13) + " Q = Quit " + Lines(4);
  for (int row = 1; row <= 20; ++row) {
    // The colours are spelled out again rather than taken from the drawing table, so a change in
    // the table is noticed.
    for (const std::string& colour : colours)
      expected += ESC + "[" + colour + "m" + ESC + "[" + std::to_string(row + 1) + "H" + ESC + "[80C";
    expected += ESC + "[0m";  // every row ends in normal colours
  }
  // The figure follows the map passes, which would otherwise draw over it.
  expected += ESC + "[4;5H" + PictureStanding;
  // Health 5 lies in the range 4 to 6, hence the yellow and five marks of each kind.
  expected += ESC + "[22;10H" + ESC + "[1;33;47m" + std::string(5, '\xFE') + std::string(5, '\xFA') + ESC + "[0m";
  expected += ESC + "[22;32H" + ESC + "[0;30;47m7 " + Lines(8) + ESC + "[0m";
  expected += ESC + "[22;53H" + ESC + "[0;30;47m2 " + Lines(8) + ESC + "[0m";
  // Critters come last, and one reset closes them all.
  expected += ESC + "[9;30H@" + ESC + "[0m";
  EXPECT_EQ(TakeSent(), expected);
}

// The map's start differs from the figure's place, so a draw that moved the figure to the start
// would be noticed.
TEST_F(PlayScreenTest, RedrawKeepsTheFigureWhereItIs) {
  run.Map.SetStartColumn(5);
  run.Map.SetStartRow(3);
  PlaceFigure(40, 10);
  DrawPlayScreen(run, FigurePlace::Kept);
  EXPECT_EQ(run.FigureColumn, 40);
  EXPECT_EQ(run.FigureRow, 10);
  EXPECT_EQ(ScreenAt(40, 10), 'O');
}

TEST_F(PlayScreenTest, MapCellsShowOnTheirScreenRows) {
  // One sign for each of the 17 drawn codes in table order, then '#', which shows as a blank on
  // the screen.
  Lay({"=-|![H]^+aG$12345#"}, 20);
  run.Map.SetStartColumn(40);
  run.Map.SetStartRow(5);
  DrawPlayScreen(run, FigurePlace::MapStart);
  EXPECT_EQ(fake.ScreenRow(21).substr(0, 18), "\xCD\xC4\xBA\xB3\xC7\xC4\xB6^+\xEF\xEA\x9B\xEA\xEA\xEA\xEA\xEA ");
  // Colours: the wall is bright white on blue, the health pack white on red.
  EXPECT_EQ(fake.screen.At(1, 21).attr, 0x1F);
  // The high digit of the attribute is the background and the low one the text: 4 is red, F bright
  // white.
  EXPECT_EQ(fake.screen.At(9, 21).attr, 0x4F);
}

// --- Single cells ------------------------------------------------------------

TEST_F(PlayScreenTest, CellIsDrawnByItsCode) {
  // The codes are written as numbers, so this also pins the values behind the named codes. For 5,
  // 6, 20 and 255 only the cursor move is expected.
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {0, ESC + "[0m "},
      {1, ESC + "[1;37;44m\xCD"},
      {2, ESC + "[1;37;44m\xC4"},
      {3, ESC + "[1;37;44m\xBA"},
      {4, ESC + "[1;37;44m\xB3"},
      {5, ""},
      {6, ""},
      {7, ESC + "[0;33;40m\xC7"},
      {8, ESC + "[0;33;40m\xC4"},
      {9, ESC + "[0;33;40m\xB6"},
      {10, ESC + "[31;1;40m^"},
      {11, ESC + "[37;1;41m+"},
      {12, ESC + "[33;1;40m\xEF"},
      {13, ESC + "[0;1m\xEA"},
      {14, ESC + "[33;1;40m\x9B"},
      {15, ESC + "[33;1;40m\xEA"},
      {16, ESC + "[31;1;40m\xEA"},
      {17, ESC + "[32;1;40m\xEA"},
      {18, ESC + "[34;1;40m\xEA"},
      {19, ESC + "[35;1;40m\xEA"},
      {20, ""},
      {255, ""},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(static_cast<int>(code));
    run.Map.SetCell(7, 4, code);
    TakeSent();
    DrawCell(run, 7, 4);
    EXPECT_EQ(TakeSent(), ESC + "[5;7H" + expected);
  }
}

TEST_F(PlayScreenTest, FigureAreaRedrawsTheNineCellsRowByRow) {
  // The ladder lies on map row 6 from column 9, which is the middle row of the area under a figure
  // at (10, 5).
  Lay({"[H]"}, 6, 9);
  PlaceFigure(10, 5);
  TakeSent();
  RedrawFigureArea(run);
  // Each cell gets its own cursor move and colour, and a single reset ends the nine.
  const std::string expected = ESC + "[6;9H" + ESC + "[0m " + ESC + "[6;10H" + ESC + "[0m " + ESC + "[6;11H" + ESC +
                               "[0m " + ESC + "[7;9H" + ESC + "[0;33;40m\xC7" + ESC + "[7;10H" + ESC +
                               "[0;33;40m\xC4" + ESC + "[7;11H" + ESC + "[0;33;40m\xB6" + ESC + "[8;9H" + ESC +
                               "[0m " + ESC + "[8;10H" + ESC + "[0m " + ESC + "[8;11H" + ESC + "[0m " + ESC + "[0m";
  EXPECT_EQ(TakeSent(), expected);
}

TEST_F(PlayScreenTest, CrittersAreDrawnInSlotOrderSkippingEmptySlots) {
  AddCritter(2, 30, 4, 1).SetPicture("AB");
  // This picture brings its own colour escape, which must pass through unchanged; the closing
  // reset keeps it from colouring later output.
  AddCritter(5, 10, 12, 1).SetPicture(ESC + "[32m@");
  TakeSent();
  DrawCritters(run);
  EXPECT_EQ(TakeSent(), ESC + "[5;30HAB" + ESC + "[13;10H" + ESC + "[32m@" + ESC + "[0m");
}

// --- The panel ---------------------------------------------------------------

TEST_F(PlayScreenTest, HealthBarColourAndMarksFollowHealth) {
  struct Case {
    int16_t health;
    std::string colour;
    int full;
  };
  // The values sit on both sides of the colour limits, 3 and 4 as well as 6 and 7. The last two
  // lie outside 0 to 10 and show that the bar keeps its width.
  const std::vector<Case> cases = {
      {0, "0;30;47", 0}, {1, "0;31;47", 1},  {3, "0;31;47", 3},  {4, "1;33;47", 4},
      {5, "1;33;47", 5}, {6, "1;33;47", 6},  {7, "0;32;47", 7},  {10, "0;32;47", 10},
      {-1, "0;32;47", 0}, {12, "0;32;47", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    run.Health = c.health;
    TakeSent();
    DrawHealth(run);
    const std::string bar =
        std::string(static_cast<std::size_t>(c.full), '\xFE') + std::string(static_cast<std::size_t>(10 - c.full), '\xFA');
    EXPECT_EQ(TakeSent(), ESC + "[22;10H" + ESC + "[" + c.colour + "m" + bar + ESC + "[0m");
    EXPECT_EQ(fake.ScreenRow(22).substr(9, 10), bar);
  }
}

TEST_F(PlayScreenTest, ShorterNumberLeavesNoStrayDigit) {
  run.Ammo = 10;
  DrawAmmo(run);
  // Going from two digits to one is the case where an old digit could stay behind.
  run.Ammo = 9;
  TakeSent();
  DrawAmmo(run);
  EXPECT_EQ(TakeSent(), ESC + "[22;32H" + ESC + "[0;30;47m9 " + Lines(8) + ESC + "[0m");
  EXPECT_EQ(fake.ScreenRow(22).substr(31, 10), "9 " + Lines(8));

  run.LevelScore = 123;
  TakeSent();
  DrawScore(run);
  // Three digits, a blank and eight lines fill columns 53 to 64, ending before the quit text that
  // starts at column 66.
  EXPECT_EQ(TakeSent(), ESC + "[22;53H" + ESC + "[0;30;47m123 " + Lines(8) + ESC + "[0m");
}

// --- The message line --------------------------------------------------------

TEST_F(PlayScreenTest, MessageTravelsLeftThenIsEatenThenHandsBackTheClock) {
  // Set beforehand, so that the message is seen to switch the clock off.
  RemoteClock = true;
  ShowMessage(run, "Ouch!");
  EXPECT_EQ(TakeSent(), ESC + "[23;70H" + ESC + "[0;1mOuch!");
  EXPECT_FALSE(RemoteClock);
  EXPECT_EQ(run.MessageColumn, 70);
  EXPECT_EQ(fake.ScreenRow(23).substr(69, 5), "Ouch!");

  ScrollMessage(run);
  // The row is wiped with 79 blanks before the text is sent again at 70 - 2 = 68.
  EXPECT_EQ(TakeSent(), ESC + "[23;1H" + ESC + "[0;1m" + std::string(79, ' ') + ESC + "[23;68HOuch!" + ESC + "[0m");
  EXPECT_EQ(fake.ScreenRow(23).substr(67, 7), "Ouch!  ");

  // Calls 2 to 34 are 33 calls of two columns each: 68 - 66 = 2.
  for (int call = 2; call <= 34; ++call) ScrollMessage(run);
  EXPECT_EQ(run.MessageColumn, 2);
  EXPECT_EQ(run.MessageText, "Ouch!");

  ScrollMessage(run);  // reaches column 1 and loses its first character
  EXPECT_EQ(run.MessageColumn, 1);
  EXPECT_EQ(run.MessageText, "uch!");
  EXPECT_EQ(fake.ScreenRow(23).substr(0, 5), "uch! ");

  // At column 1 both steps of a call eat a character, so "uch!" becomes "h!" and the next call
  // empties it.
  ScrollMessage(run);
  EXPECT_EQ(run.MessageText, "h!");
  ScrollMessage(run);  // empties it, and still clears the line
  EXPECT_EQ(run.MessageText, "");
  EXPECT_EQ(fake.ScreenRow(23), std::string(80, ' '));
  EXPECT_FALSE(RemoteClock);
  TakeSent();

  ScrollMessage(run);  // the call after: the clock's spot is free again
  EXPECT_TRUE(RemoteClock);
  // Handing the spot back sends no bytes; it only sets the flag.
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(PlayScreenTest, MessagesOffShowNothingAndKeepTheClock) {
  run.Settings().showMessages = false;
  RemoteClock = true;
  ShowMessage(run, "Ouch!");
  EXPECT_EQ(TakeSent(), "");
  EXPECT_TRUE(RemoteClock);
  // The text stays empty, so a later ScrollMessage has nothing to move and leaves the clock on.
  EXPECT_EQ(run.MessageText, "");
  ScrollMessage(run);
  EXPECT_TRUE(RemoteClock);
}

TEST_F(PlayScreenTest, NewMessageOverwritesTheOldWithoutClearing) {
  ShowMessage(run, "Health Power-Up!");
  ShowMessage(run, "Ammo!");
  EXPECT_EQ(run.MessageText, "Ammo!");
  EXPECT_EQ(run.MessageColumn, 70);
  // The old text fills columns 59 to 74 and the new one 70 to 74, so the first eleven characters
  // of the old stay until the next scroll wipes the row.
  EXPECT_EQ(fake.ScreenRow(23).substr(58, 16), "Health PoweAmmo!");
}

}  // namespace
