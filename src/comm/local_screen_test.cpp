/*
 * Checks the windowed screen functions against a FakePlatform whose grid the tests read and change
 * directly. A test usually sets a window and a position, writes or clears, then compares cells,
 * attributes and cursor with the expected result. Two coordinate systems meet here: ExpectCursor
 * takes window-relative positions, while Text and fake.screen use screen positions. Window,
 * attribute and mode are globals that outlive a test, so SetUp calls ScreenInit to put them back.
 */
#include "comm/local_screen.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

using platform::FakePlatform;

// The fake is a member, so it is already built when SetUp calls ScreenInit, which reads the
// attribute under the cursor.
class LocalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ScreenInit(); }

  std::string Text(int column, int row, int length) {
    // Screen columns count from 1 and string offsets from 0, hence the - 1.
    return fake.ScreenRow(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  void ExpectCursor(int x, int y) {
    EXPECT_EQ(ScreenWhereX(), x);
    EXPECT_EQ(ScreenWhereY(), y);
  }

  FakePlatform fake;
};

TEST_F(LocalScreenTest, StartAttributeIsTheCellAtTheCursorWithoutBlink) {
  fake.screen.cursorColumn = 10;
  fake.screen.cursorRow = 4;
  // 0x9E has the blink bit 0x80 set; without it 0x1E remains.
  fake.screen.At(10, 4).attr = 0x9E;
  ScreenInit();
  EXPECT_EQ(ScreenAttr, 0x1E);
  // A mode switch puts that start attribute back.
  ScreenAttr = 0x42;
  ScreenTextMode(TextMode::Colour80);
  EXPECT_EQ(ScreenAttr, 0x1E);
}

TEST_F(LocalScreenTest, WritesInTheAttributeAndKeepsTheScreenCursorInStep) {
  ScreenSetWindow(1, 1, 80, 23);
  ScreenGotoXY(5, 3);
  ScreenAttr = 0x1F;
  // The generation counter must grow after a write, which is how the Touch call shows.
  const uint64_t before = fake.screen.generation;
  ScreenWrite("Hi");
  EXPECT_EQ(Text(5, 3, 2), "Hi");
  EXPECT_EQ(fake.screen.At(5, 3).attr, 0x1F);
  EXPECT_EQ(fake.screen.At(6, 3).attr, 0x1F);
  EXPECT_EQ(fake.screen.cursorColumn, 7);
  EXPECT_EQ(fake.screen.cursorRow, 3);
  EXPECT_GT(fake.screen.generation, before);
}

TEST_F(LocalScreenTest, ControlCharacters) {
  ScreenGotoXY(10, 5);
  ScreenWrite("ab");
  // After "ab" the cursor is at column 12, so one step back gives 11.
  ScreenWrite(8);  // BS moves left and erases nothing
  ExpectCursor(11, 5);
  EXPECT_EQ(Text(10, 5, 2), "ab");
  ScreenWrite(13);  // CR
  ExpectCursor(1, 5);
  ScreenWrite(8);  // not past column 1
  ExpectCursor(1, 5);
  ScreenWrite(10);  // LF keeps the column
  ExpectCursor(1, 6);
  ScreenGotoXY(7, 6);
  ScreenWrite(10);
  ExpectCursor(7, 7);
  ScreenWrite(7);  // BEL beeps and does not move
  EXPECT_EQ(fake.beeps, 1);
  ExpectCursor(7, 7);
  EXPECT_EQ(fake.screen.At(7, 7).ch, ' ');
  // TAB, form feed and NUL are glyphs like any other byte.
  ScreenWrite(std::string("\t\f\0", 3));
  EXPECT_EQ(fake.screen.At(7, 7).ch, '\t');
  EXPECT_EQ(fake.screen.At(8, 7).ch, '\f');
  EXPECT_EQ(fake.screen.At(9, 7).ch, 0);
  ExpectCursor(10, 7);
}

TEST_F(LocalScreenTest, WrapsAtTheWindowsLastColumn) {
  ScreenSetWindow(11, 3, 20, 6);
  // The window is ten columns wide: the digits fill row 3, and the eleventh character lands in the
  // first column of row 4.
  ScreenWrite("0123456789A");
  EXPECT_EQ(Text(11, 3, 10), "0123456789");
  EXPECT_EQ(fake.screen.At(11, 4).ch, 'A');
  ExpectCursor(2, 2);
  EXPECT_EQ(fake.screen.cursorColumn, 12);
  EXPECT_EQ(fake.screen.cursorRow, 4);
  EXPECT_EQ(fake.screen.At(21, 3).ch, ' ');  // nothing beyond the window
}

TEST_F(LocalScreenTest, EightyCharactersOnTheLastRowScrollTheWindowOnly) {
  // Marks each row with its own letter, 'a' for row 1 to 'y' for row 25, so a moved row can be
  // recognised.
  for (int row = 1; row <= 25; ++row) fake.screen.At(1, row).ch = static_cast<uint8_t>('a' + row - 1);
  ScreenSetWindow(1, 1, 80, 23);
  ScreenGotoXY(1, 23);
  ScreenAttr = 0x30;
  // The 80th character fills the last cell of the window's last row, so the wrap scrolls straight
  // away: the text ends up in row 22 and row 23 is blank.
  ScreenWrite(std::string(80, 'x'));
  ExpectCursor(1, 23);
  EXPECT_EQ(fake.ScreenRow(22), std::string(80, 'x'));  // moved up one row
  EXPECT_EQ(fake.ScreenRow(23), std::string(80, ' '));  // new blank row
  EXPECT_EQ(fake.screen.At(40, 23).attr, 0x30);
  EXPECT_EQ(fake.screen.At(1, 1).ch, 'b');  // the old row 1 is gone
  EXPECT_EQ(fake.screen.At(1, 24).ch, 'x');  // status rows untouched
  EXPECT_EQ(fake.screen.At(1, 25).ch, 'y');
}

TEST_F(LocalScreenTest, LineFeedOnTheLastRowScrollsInsideTheWindow) {
  ScreenSetWindow(5, 10, 8, 11);
  // "bot" fills columns 5 to 7 of the last row and leaves the cursor in column 8, which is window
  // column 4.
  ScreenWrite("top\r\nbot");
  // The markers sit just outside the window on both sides, so a scroll that copied or blanked too
  // widely would move or erase them.
  fake.screen.At(4, 11).ch = '<';
  fake.screen.At(9, 11).ch = '>';
  ScreenAttr = 0x47;
  ScreenWrite(10);
  ExpectCursor(4, 2);
  EXPECT_EQ(Text(4, 10, 6), " bot  ");
  EXPECT_EQ(Text(4, 11, 6), "<    >");
  EXPECT_EQ(fake.screen.At(5, 11).attr, 0x47);
}

TEST_F(LocalScreenTest, WindowsAndPositionsThatDoNotFitAreIgnored) {
  ScreenSetWindow(1, 1, 80, 23);
  ScreenGotoXY(5, 5);
  const struct { int l, t, r, b; } bad[] = {
      {1, 1, 80, 26}, {5, 1, 4, 25}, {0, 1, 80, 25}, {1, 0, 80, 25}, {1, 7, 80, 6}, {1, 1, 81, 25},
  };
  // Each entry breaks one limit. The window and the cursor must both survive, since the check
  // comes before either is changed.
  for (const auto& w : bad) {
    ScreenSetWindow(w.l, w.t, w.r, w.b);
    const ScreenWindow now = ScreenGetWindow();
    EXPECT_EQ(now.bottom, 23) << w.l << "," << w.t << "," << w.r << "," << w.b;
    EXPECT_EQ(now.left, 1);
    ExpectCursor(5, 5);
  }
  // Row 24 exists on the screen but not in this 23-row window, so {1, 24} is refused too.
  for (const auto& [x, y] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 24}, {-3, -3}}) {
    ScreenGotoXY(x, y);
    ExpectCursor(5, 5);
  }
  ScreenGotoXY(80, 23);
  ExpectCursor(80, 23);
}

TEST_F(LocalScreenTest, SetWindowHomesTheCursorAndPositionsAreRelative) {
  ScreenSetWindow(30, 10, 50, 20);
  ExpectCursor(1, 1);
  EXPECT_EQ(fake.screen.cursorColumn, 30);
  EXPECT_EQ(fake.screen.cursorRow, 10);
  // The far corner of a window of 21 by 11 cells: 30 + 21 - 1 = 50 and 10 + 11 - 1 = 20.
  ScreenGotoXY(21, 11);
  EXPECT_EQ(fake.screen.cursorColumn, 50);
  EXPECT_EQ(fake.screen.cursorRow, 20);
  ScreenGotoXY(22, 1);  // column 51 is outside
  ExpectCursor(21, 11);
}

TEST_F(LocalScreenTest, ClearFillsTheWindowOnly) {
  // The last of the 25 full rows wraps at the screen's bottom and scrolls once, which leaves rows
  // 1 to 24 filled and row 25 blank. That is why row 24 is the one checked below.
  for (int row = 1; row <= 25; ++row) ScreenWrite(std::string(80, '#'));
  ScreenSetWindow(1, 1, 80, 23);
  ScreenGotoXY(40, 12);
  ScreenAttr = 0x17;
  ScreenClear();
  ExpectCursor(1, 1);
  EXPECT_EQ(fake.ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(fake.ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(fake.screen.At(80, 23).attr, 0x17);
  EXPECT_EQ(fake.ScreenRow(24), std::string(80, '#'));
}

TEST_F(LocalScreenTest, ClearToEndOfLineNeitherMovesNorScrolls) {
  ScreenSetWindow(1, 1, 80, 23);
  for (int row = 1; row <= 23; ++row) {
    ScreenGotoXY(1, row);
    // Stops at 79 characters because an 80th would wrap, and on row 23 it would scroll the window.
    for (int i = 0; i < 79; ++i) ScreenWrite('#');
  }
  ScreenGotoXY(75, 23);
  ScreenAttr = 0x20;
  ScreenClearToEndOfLine();
  ExpectCursor(75, 23);
  // Columns 70 to 74 keep their five marks; 75 to 80, the cursor's own cell included, are six
  // blanks.
  EXPECT_EQ(Text(70, 23, 11), "#####      ");
  EXPECT_EQ(fake.screen.At(80, 23).attr, 0x20);
  EXPECT_EQ(fake.screen.At(74, 23).attr, 0x07);
  EXPECT_EQ(Text(1, 22, 3), "###");
}

TEST_F(LocalScreenTest, TextModeClearsTheWholeScreenAndWidensTheWindow) {
  ScreenWrite("junk");
  ScreenSetWindow(1, 1, 80, 23);
  ScreenGotoXY(3, 3);
  ScreenAttr = 0x4F;
  ScreenTextMode(TextMode::Mono40);
  EXPECT_EQ(ScreenMode(), TextMode::Mono40);
  EXPECT_EQ(ScreenGetWindow().bottom, 25);
  EXPECT_EQ(ScreenAttr, 0x07);
  EXPECT_EQ(fake.ScreenRow(1), std::string(80, ' '));
  ExpectCursor(1, 1);
}

TEST_F(LocalScreenTest, ACursorMovedOutsideTheWindowBehindItsBackIsBroughtBack) {
  ScreenSetWindow(10, 10, 20, 20);
  fake.screen.cursorColumn = 80;
  fake.screen.cursorRow = 15;
  // The cursor is pulled from column 80 back to 20, the window's last column. The glyph is drawn
  // there and wraps to column 10 of row 16.
  ScreenWrite('z');
  EXPECT_EQ(fake.screen.At(20, 15).ch, 'z');
  EXPECT_EQ(fake.screen.At(80, 15).ch, ' ');
  EXPECT_EQ(fake.screen.cursorColumn, 10);
  EXPECT_EQ(fake.screen.cursorRow, 16);
}

}  // namespace
