/*
 * Checks the status line cell by cell on a fake local screen and byte by byte on a fake serial
 * port. Apart from the arithmetic at the end, each test calls DrawStatusLine, which fills rows 24
 * and 25 and narrows the door window. The tests of the time left then set DoorEndTime and hand
 * DrawTimeLeft a made-up current time. Where the drawing's own bytes would be in the way,
 * fake.serial.sent is cleared before the call under test.
 */
#include "door/status_line.h"

#include "door/door_test_fixture.h"
#include "door/drop_file.h"
#include "door/output.h"
#include "util/clock.h"

namespace {

class StatusLineTest : public DoorTest {
 protected:
  // Row 24 as it must read for `caller` (79 cells; column 80 untouched).
  static std::string Row24(const std::string& caller) {
    std::string row = "   Quabbler" + std::string(23, ' ') + "User: " + caller;
    // The subtraction is unsigned and 40 cells are taken before the name, so a caller of more than
    // 39 characters would wrap it to a huge length.
    return row + std::string(79 - row.size(), ' ');
  }
  // Row 25 with `node` and `start` filled in and the time left still blank.
  static std::string Row25(const std::string& node, const std::string& start) {
    // Padding up to each label puts the node at column 14, the start time at column 32 and
    // "TimeLeft:" at columns 45 to 53.
    std::string row = "       Node: " + node;
    row += std::string(20 - row.size(), ' ') + "StartTime: " + start;
    row += std::string(44 - row.size(), ' ') + "TimeLeft:";
    return row + std::string(79 - row.size(), ' ');
  }
  void ExpectStatusAttributes() {
    for (int row = 24; row <= 25; ++row) {
      // A failing ASSERT_EQ leaves only this helper; the calling test goes on.
      for (int column = 1; column <= 79; ++column)
        ASSERT_EQ(fake.screen.At(column, row).attr, 0x70) << column << "," << row;
      EXPECT_EQ(fake.screen.At(80, row), platform::TextScreen::Cell{}) << row;
    }
  }
};

TEST_F(StatusLineTest, LocalRunCells) {
  CallerName = "JOHN DOE";
  DrawStatusLine();
  EXPECT_EQ(fake.ScreenRow(24).substr(0, 79), Row24("JOHN DOE"));
  EXPECT_EQ(fake.ScreenRow(25).substr(0, 79), Row25("Local", TimeText()));
  EXPECT_EQ(LocalText(35, 24, 5), "User:");
  EXPECT_EQ(LocalText(4, 24, 8), "Quabbler");
  ExpectStatusAttributes();
  // The door window is rows 1 to 23 from now on, the colours reset.
  EXPECT_EQ(ScreenGetWindow().bottom, 23);
  // The closing ESC[0m gives attribute 07h, and setting the window has homed the cursor from row
  // 25.
  EXPECT_EQ(ScreenAttr, 0x07);
  EXPECT_EQ(ScreenWhereY(), 1);
  EXPECT_EQ(ScreenWhereX(), 1);
}

TEST_F(StatusLineTest, DoorSysNodeCellsAndWhatTheCallerGets) {
  StartRemote();
  DropInfo.Node = 3;
  CallerName = "Mary Ann Lee";
  DrawStatusLine();
  EXPECT_EQ(fake.ScreenRow(24).substr(0, 79), Row24("Mary Ann Lee"));
  EXPECT_EQ(fake.ScreenRow(25).substr(0, 79), Row25("3", TimeText()));
  ExpectStatusAttributes();
  // The caller gets the two colour changes only.
  EXPECT_EQ(fake.serial.sent, "\x1b[0;30;47m\x1b[0m");
}

TEST_F(StatusLineTest, ColoursDrawnBeforeTheLineOpensReachTheCaller) {
  // The start-up draws the status line before it opens the caller's port.
  ComPort = 1;
  DrawStatusLine();
  // ComPort is set but the port is still closed: the colour changes are held until ComOpen sends
  // them.
  EXPECT_EQ(fake.serial.sent, "");
  ASSERT_TRUE(ComOpen(38400));
  EXPECT_EQ(fake.serial.sent, "\x1b[0;30;47m\x1b[0m");
}

TEST_F(StatusLineTest, NodeOfDorInfoAndChainShowsAs255) {
  StartRemote();
  DropInfo.Node = 255;
  DrawStatusLine();
  EXPECT_EQ(LocalText(14, 25, 4), "255 ");
}

TEST_F(StatusLineTest, ShortDoorNameStillEndsInColumnEleven) {
  DoorName = "Dr";
  DrawStatusLine();
  // With a two-letter name the row is 73 cells long, so six more spaces go in front and the name
  // lands in columns 10 and 11.
  EXPECT_EQ(LocalText(1, 24, 12), "         Dr ");
  EXPECT_EQ(LocalText(35, 24, 5), "User:");
}

TEST_F(StatusLineTest, LongNameStopsAtTheRowsEnd) {
  // Row24() cannot build this row: the name also fills column 80, one cell past its 79.
  CallerName = std::string(255, 'N');
  DrawStatusLine();
  // Columns 41 to 80: a name of 40 characters is shown whole.
  EXPECT_EQ(LocalText(41, 24, 40), std::string(40, 'N'));
  EXPECT_EQ(fake.screen.At(80, 24).attr, 0x70);
  EXPECT_EQ(fake.ScreenRow(25).substr(0, 79), Row25("Local", TimeText()));
  EXPECT_EQ(fake.screen.At(80, 25), platform::TextScreen::Cell{});
  EXPECT_EQ(fake.ScreenRow(1), std::string(80, ' '));  // nothing scrolled
}

TEST_F(StatusLineTest, TimeLeftIsDrawnAsHoursMinutesSeconds) {
  DrawStatusLine();
  // The year 95 against 1995 makes no difference, as only the time of day counts: 13:05:07 less
  // 12:00:00 is 3907 seconds.
  DoorEndTime = {95, 7, 4, 13, 5, 7};
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  EXPECT_EQ(LocalText(55, 25, 8), "01:05:07");
  EXPECT_EQ(fake.screen.At(55, 25).attr, 0x70);
  DrawTimeLeft({1995, 7, 4, 13, 4, 58});
  EXPECT_EQ(LocalText(55, 25, 8), "00:00:09");
}

TEST_F(StatusLineTest, TimeLeftPastMidnightCountsTheTimeOfDayOnly) {
  DrawStatusLine();
  // 600 seconds is less than 85800, so a day is added: 600 + 86400 - 85800 = 1200, twenty minutes.
  DoorEndTime = {95, 7, 5, 0, 10, 0};
  DrawTimeLeft({1995, 7, 4, 23, 50, 0});
  EXPECT_EQ(LocalText(55, 25, 8), "00:20:00");
}

TEST_F(StatusLineTest, SameSecondRedrawsOnce) {
  DrawStatusLine();
  DoorEndTime = {95, 7, 4, 13, 0, 0};
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  // The mark survives only if the next call returns early, which it does because the second left
  // is still 0.
  fake.screen.At(55, 25).ch = '#';
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  EXPECT_EQ(fake.screen.At(55, 25).ch, '#');
  DrawTimeLeft({1995, 7, 4, 12, 0, 1});
  EXPECT_EQ(LocalText(55, 25, 8), "00:59:59");
}

TEST_F(StatusLineTest, DrawingTheTimeLeftKeepsCursorAttributeAndWindow) {
  StartRemote();
  DrawStatusLine();
  // Bold red is 0Ch as a screen attribute; the cursor sequence names the row before the column.
  DoorWrite("\x1b[1;31m\x1b[10;20H");
  fake.serial.sent.clear();
  DoorEndTime = {95, 7, 4, 13, 0, 0};
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  EXPECT_EQ(fake.serial.sent, "");  // RemoteClock is off: the caller sees nothing
  EXPECT_EQ(ScreenWhereX(), 20);
  EXPECT_EQ(ScreenWhereY(), 10);
  EXPECT_EQ(ScreenAttr, 0x0C);
  EXPECT_EQ(ScreenGetWindow().bottom, 23);
}

TEST_F(StatusLineTest, TimeLeftNarrowsAWidenedWindowBackToTheDoorRows) {
  DrawStatusLine();
  DoorWrite("\x1b[=3h");  // a screen file's mode switch: the whole screen is the window
  // Without this check the test could pass on a window that was never widened.
  ASSERT_EQ(ScreenGetWindow().bottom, 25);
  DoorEndTime = {95, 7, 4, 13, 5, 7};
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  EXPECT_EQ(ScreenGetWindow().top, 1);
  EXPECT_EQ(ScreenGetWindow().bottom, 23);
  // The next clear of the door's screen leaves the status line standing.
  DoorWrite("\x1b[2J");
  EXPECT_EQ(LocalText(55, 25, 8), "01:05:07");
}

TEST_F(StatusLineTest, RemoteClockShowsTheTimeLeftToTheCallerToo) {
  StartRemote();
  DrawStatusLine();
  DoorGotoXY(20, 10);
  fake.serial.sent.clear();
  RemoteClock = true;
  DoorEndTime = {95, 7, 4, 13, 5, 7};
  DrawTimeLeft({1995, 7, 4, 12, 0, 0});
  // The second cursor move puts the caller's cursor back, so the door's next output lands where it
  // should.
  EXPECT_EQ(fake.serial.sent, "\x1b[23;70H01:05:07\x1b[10;20H");
  EXPECT_EQ(LocalText(70, 23, 8), "01:05:07");
  EXPECT_EQ(ScreenWhereX(), 20);
  EXPECT_EQ(ScreenWhereY(), 10);
}

TEST_F(StatusLineTest, ClearingTheDoorWindowLeavesTheStatusLine) {
  CallerName = "JOHN DOE";
  DrawStatusLine();
  DoorWrite("\x1b[2J");
  // Thirty lines overrun the window's 23 rows and force it to scroll.
  for (int i = 0; i < 30; ++i) DoorWrite("scrolling\r\n");
  EXPECT_EQ(fake.ScreenRow(24).substr(0, 79), Row24("JOHN DOE"));
  EXPECT_EQ(LocalText(8, 25, 5), "Node:");
}

TEST_F(StatusLineTest, TimeOfDayArithmetic) {
  DateTime t{1995, 7, 4, 1, 2, 3};
  EXPECT_EQ(SecondsOfDay(t), 3723);
  // 90061 % 86400 leaves 3661, and the date is overwritten.
  SetTimeOfDay(t, 86400 + 3661);
  EXPECT_EQ((std::vector<int>{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}),
            (std::vector<int>{1980, 1, 1, 1, 1, 1}));
  // A day is added here too: 5 + 86400 - 86399 = 6.
  DateTime a{95, 7, 5, 0, 0, 5};
  SubtractTimeOfDay(a, {1995, 7, 4, 23, 59, 59});
  EXPECT_EQ((std::vector<int>{a.Hour, a.Minute, a.Second}), (std::vector<int>{0, 0, 6}));
}

}  // namespace
