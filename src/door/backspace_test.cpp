/*
 * Checks DoorBackspace against a fake platform that records the bytes sent and the pauses taken.
 * Two tests swap in a platform of their own, whose Pause override observes or changes the line
 * between steps, and put the fixture's back before that local object goes out of scope.
 */
#include "door/backspace.h"

#include "door/door_test_fixture.h"
#include "door/output.h"

namespace {

class DoorBackspaceTest : public DoorTest {};

TEST_F(DoorBackspaceTest, BackspaceErasesAtFiftyMillisecondsEach) {
  StartRemote();
  DoorWrite("abc");
  fake.serial.sent.clear();
  DoorBackspace(3);
  EXPECT_EQ(fake.serial.sent, "\x1b[D \x1b[D\x1b[D \x1b[D\x1b[D \x1b[D");
  EXPECT_EQ(fake.pauses, (std::vector<uint32_t>{50, 50, 50}));
  EXPECT_EQ(LocalText(1, 1, 3), "   ");
  EXPECT_EQ(ScreenWhereX(), 1);
}

TEST_F(DoorBackspaceTest, BackspacePausesAfterEachErasedCharacter) {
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
  platform::Install(&fake);
}

TEST_F(DoorBackspaceTest, AHangUpDuringALongBackspaceEndsTheCallAtOnce) {
  StartRemote();
  struct HangingUp : platform::FakePlatform {
    void Pause(uint32_t ms) override {
      FakePlatform::Pause(ms);
      // The base call has counted this pause, so the carrier drops during the third and the check
      // after it ends the call.
      if (pauses.size() == 3) serial.carrier = false;
    }
  } line;
  // Carries over the port state that StartRemote set up on the fixture's platform.
  line.serial = fake.serial;
  EXPECT_EQ(ExitCodeOf([] { DoorBackspace(255); }), 2);
  EXPECT_EQ(line.pauses.size(), 3u);
  EXPECT_EQ(ComPort, 0);
  EXPECT_NE(ReadFile("Quabbler.Log").find("ERROR: Carrier Lost!"), std::string::npos);
  platform::Install(&fake);
}

TEST_F(DoorBackspaceTest, BackspaceOfNothingDoesNotPause) {
  StartRemote();
  // Neither count enters the loop, so nothing is sent.
  DoorBackspace(0);
  DoorBackspace(-2);
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_TRUE(fake.pauses.empty());
}

}  // namespace
