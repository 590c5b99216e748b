/*
 * Checks the output routines on both channels: the fake serial port's sent bytes and the local
 * screen's cells and cursor. Tests that need a caller call StartRemote first; without it the port
 * stays 0 and output is local only. Two tests swap in a platform of their own to act or measure
 * inside Pause, and put the fixture's back at the end.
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
  // The explicit length keeps the zero byte and the z after it, where a plain literal would end at
  // the zero.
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
  // Coordinates are not clamped: they go out as given, row 0 before column -1.
  DoorGotoXY(-1, 0);
  EXPECT_EQ(fake.serial.sent, "\x1b[0;-1H");
}

TEST_F(DoorOutputTest, WriteAtPlacesTheTextOnBothScreens) {
  StartRemote();
  DoorWriteAt(10, 5, "Hi");
  EXPECT_EQ(fake.serial.sent, "\x1b[5;10HHi");
  EXPECT_EQ(LocalText(10, 5, 2), "Hi");
}

TEST_F(DoorOutputTest, BackspaceErasesAtFiftyMillisecondsEach) {
  StartRemote();
  DoorWrite("abc");
  fake.serial.sent.clear();
  DoorBackspace(3);
  EXPECT_EQ(fake.serial.sent, "\x1b[D \x1b[D\x1b[D \x1b[D\x1b[D \x1b[D");
  EXPECT_EQ(fake.pauses, (std::vector<uint32_t>{50, 50, 50}));
  EXPECT_EQ(LocalText(1, 1, 3), "   ");
  // From column 4, each step goes left, writes a blank and goes left again, so three steps end in
  // column 1.
  EXPECT_EQ(ScreenWhereX(), 1);
}

TEST_F(DoorOutputTest, BackspacePausesAfterEachErasedCharacter) {
  // Notes how much had gone out at each pause; installs itself in place of
  // the fixture's platform for this test.
  struct PacedPlatform : platform::FakePlatform {
    std::vector<std::size_t> sentAtPause;
    void Pause(uint32_t ms) override {
      sentAtPause.push_back(serial.sent.size());
      FakePlatform::Pause(ms);
    }
  } paced;
  ComPort = 1;
  ASSERT_TRUE(ComOpen(38400));
  DoorBackspace(3);
  // Seven bytes erase one character; the pause follows each erasure.
  EXPECT_EQ(paced.sentAtPause, (std::vector<std::size_t>{7, 14, 21}));
  // The local platform dies with this scope, so the fixture's must be current again before then.
  platform::Install(&fake);
}

TEST_F(DoorOutputTest, AHangUpDuringALongBackspaceEndsTheCallAtOnce) {
  StartRemote();
  struct HangingUp : platform::FakePlatform {
    void Pause(uint32_t ms) override {
      FakePlatform::Pause(ms);
      // The base Pause has already recorded this pause, so the carrier drops during the third one
      // and the check right after it ends the call, with 252 steps undone.
      if (pauses.size() == 3) serial.carrier = false;
    }
  } line;
  // Takes over the port state StartRemote set up on the fixture's platform.
  line.serial = fake.serial;
  EXPECT_EQ(ExitCodeOf([] { DoorBackspace(255); }), 2);
  EXPECT_EQ(line.pauses.size(), 3u);
  EXPECT_EQ(ComPort, 0);
  EXPECT_NE(ReadFile("Quabbler.Log").find("ERROR: Carrier Lost!"), std::string::npos);
  platform::Install(&fake);
}

TEST_F(DoorOutputTest, BackspaceOfNothingDoesNotPause) {
  StartRemote();
  DoorBackspace(0);
  // A negative count fails the loop's first test, just as zero does.
  DoorBackspace(-2);
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_TRUE(fake.pauses.empty());
}

TEST_F(DoorOutputTest, ClearScreenWipesTheStatusLineToo) {
  StartRemote();
  DrawStatusLine();
  ASSERT_NE(LocalText(35, 24, 5), "     ");
  fake.serial.sent.clear();
  DoorClearScreen();
  EXPECT_EQ(fake.serial.sent, "\x1b[0;1m\x1b[2J");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake.ScreenRow(row), std::string(80, ' ')) << row;
  // The reset and bold go out before the clear, so the blanks take bright white on black.
  EXPECT_EQ(fake.screen.At(1, 25).attr, 0x0F);
}

}  // namespace
