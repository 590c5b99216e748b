/*
 * Checks what door output sends on the serial line and leaves on the local screen, both read back
 * from the fixture's fake. Tests that call StartRemote expect bytes on the line, while the local
 * run expects none. The sent bytes are emptied between steps that are compared separately.
 */
#include "door/output.h"

#include "door/door_test_fixture.h"
#include "door/status_line.h"

namespace {

class DoorOutputTest : public DoorTest {};

TEST_F(DoorOutputTest, BellReachesOnlyTheCaller) {
  StartRemote();
  DoorWrite("ab\acd");
  EXPECT_EQ(fake.serial.sent, "ab\acd");
  EXPECT_EQ(LocalText(1, 1, 5), "abcd ");
  EXPECT_EQ(fake.beeps, 0);
}

TEST_F(DoorOutputTest, EmptyTextSendsNothing) {
  StartRemote();
  DoorWrite("");
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);
}

TEST_F(DoorOutputTest, LocalRunSendsNothingToTheSerialSide) {
  DoorWrite("hello\a\r\n\x1b[2J");
  DoorGotoXY(3, 4);
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_TRUE(fake.serial.calls.empty());
}

TEST_F(DoorOutputTest, BytesGoOutUntranslated) {
  StartRemote();
  // The explicit length carries the string past its NUL: CR, LF, BS, C4, DB, 00 and z make 7.
  const std::string bytes = std::string("\r\n\b\xC4\xDB\x00z", 7);
  DoorWrite(bytes);
  EXPECT_EQ(fake.serial.sent, bytes);
}

TEST_F(DoorOutputTest, GotoSendsRowThenColumn) {
  StartRemote();
  DoorGotoXY(70, 23);
  EXPECT_EQ(fake.serial.sent, "\x1b[23;70H");
  fake.serial.sent.clear();
  DoorGotoXY(5, 12);
  EXPECT_EQ(fake.serial.sent, "\x1b[12;5H");
  fake.serial.sent.clear();
  // Zero and negative coordinates are passed on unclamped.
  DoorGotoXY(-1, 0);
  EXPECT_EQ(fake.serial.sent, "\x1b[0;-1H");
}

TEST_F(DoorOutputTest, WriteAtPlacesTheTextOnBothScreens) {
  StartRemote();
  DoorWriteAt(10, 5, "Hi");
  EXPECT_EQ(fake.serial.sent, "\x1b[5;10HHi");
  EXPECT_EQ(LocalText(10, 5, 2), "Hi");
}

TEST_F(DoorOutputTest, ClearScreenWipesTheStatusLineToo) {
  StartRemote();
  DrawStatusLine();
  // Without text here first, the blank rows below would prove nothing about the clear.
  ASSERT_NE(LocalText(35, 24, 5), "     ");
  fake.serial.sent.clear();
  DoorClearScreen();
  EXPECT_EQ(fake.serial.sent, "\x1b[0;1m\x1b[2J");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake.ScreenRow(row), std::string(80, ' ')) << row;
  // The 0 resets the colours and the 1 adds brightness, so the erase fills with bright white on
  // black.
  EXPECT_EQ(fake.screen.At(1, 25).attr, 0x0F);
}

}  // namespace
