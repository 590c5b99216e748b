/*
 * Checks the fake platform's virtual clock, scripted input and recorded calls, so that tests
 * relying on them can trust the times and counts they read. Each test builds its own fake, sets a
 * date where one matters, moves time through pauses, tones, idling or direct advances, then
 * compares the wall clock with the monotonic count and the recorded totals. Two kinds of movement
 * are kept apart: passing time moves both clocks, while setting or stepping the wall clock leaves
 * the monotonic one alone.
 */
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace platform {
namespace {

// The tick count of the day, as the program derives it from the clock.
int64_t TicksOf(const ClockReading& r) { return int64_t{r.MillisecondsOfDay()} * 1573040 / 86400000; }

TEST(FakePlatform, TheWallClockStepsAloneTheMonotonicClockOnlyRuns) {
  FakePlatform fake;
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  EXPECT_EQ(fake.MonotonicMs(), 0);
  fake.Pause(250);
  fake.Advance(750);
  EXPECT_EQ(fake.MonotonicMs(), 1000);
  EXPECT_EQ(fake.Now().second, 1);
  fake.StepWallClock(-3600 * 1000);
  // 12:00:01 less 3600 s is 11:00:01, so the hour drops while the monotonic count stays at 1000.
  EXPECT_EQ(fake.Now().hour, 11);
  fake.SetClock(2001, 1, 1, 0, 0, 0);  // setting the clock is not time passing
  EXPECT_EQ(fake.MonotonicMs(), 1000);
  fake.IdleUntilInput(500);
  EXPECT_EQ(fake.MonotonicMs(), 1500);
  EXPECT_EQ(fake.Now().hundredths, 50);
  EXPECT_EQ(fake.idleCalls, 1);
}

TEST(FakePlatform, TheUtcSecondsAreTheWallClocksAndStepWithIt) {
  FakePlatform fake;
  fake.SetClock(2027, 1, 1, 0, 0, 0);
  // 20819 days of 86400 s since 1970: the fake applies no zone offset to the time it was set to.
  EXPECT_EQ(fake.UtcSeconds(), 1798761600);
  fake.Advance(1999);
  // 1999 ms count as one whole second; the fraction is cut off, not rounded.
  EXPECT_EQ(fake.UtcSeconds(), 1798761601);
  fake.StepWallClock(-3600 * 1000);
  EXPECT_EQ(fake.UtcSeconds(), 1798758001);
}

TEST(FakePlatform, IdlingOnTheLineEndsOnCallerBytesNotOnLocalKeys) {
  FakePlatform fake;
  fake.PressKey('k');
  fake.IdleUntilLineInput(300);
  // The key has been waiting since before the call, yet the full 300 ms pass.
  EXPECT_EQ(fake.MonotonicMs(), 300);
  fake.serial.Type("c");
  fake.IdleUntilLineInput(300);
  EXPECT_EQ(fake.MonotonicMs(), 300);
  // The idle that returned at once counts as a call too.
  EXPECT_EQ(fake.idleCalls, 2);
}

TEST(FakePlatform, TimedSequenceAcrossMidnightWithoutSleeping) {
  const auto realStart = std::chrono::steady_clock::now();
  FakePlatform fake;
  fake.SetClock(1995, 7, 4, 23, 59, 58);
  // Two seconds before midnight is 86398000 ms, which gives 1573003.58 and is cut to 1573003.
  EXPECT_EQ(TicksOf(fake.Now()), 1573003);

  // Forty animation pauses of 50 ms carry the clock over midnight.
  int64_t lastTicks = TicksOf(fake.Now());
  bool wrapped = false;
  for (int i = 0; i < 40; ++i) {
    fake.Pause(50);
    const int64_t ticks = TicksOf(fake.Now());
    // The pauses add up to 40 * 50 = 2000 ms, exactly the time left in the day, so the drop shows
    // only on the last pass.
    if (ticks < lastTicks) {
      wrapped = true;
      EXPECT_LE(ticks, 1);  // the count starts again at 0
    }
    lastTicks = ticks;
  }
  EXPECT_TRUE(wrapped);
  const ClockReading after = fake.Now();
  EXPECT_EQ(after.year, 1995);
  EXPECT_EQ(after.month, 7);
  EXPECT_EQ(after.day, 5);
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.minute, 0);
  EXPECT_EQ(after.second, 0);
  EXPECT_EQ(after.MillisecondsOfDay(), 0u);
  EXPECT_EQ(TicksOf(after), 0);
  EXPECT_EQ(fake.pauses.size(), 40u);
  EXPECT_EQ(fake.pausedMs, 2000u);
  EXPECT_EQ(fake.elapsedMs, 2000u);

  // A whole hour of pauses and tones passes at once.
  fake.Pause(3600000);
  fake.Tone(440, 250);
  EXPECT_EQ(fake.Now().hour, 1);
  EXPECT_EQ(fake.Now().MillisecondsOfDay(), 3600250u);
  EXPECT_EQ(fake.pausedMs, 3602000u);  // tones are not pauses
  // Stops the test here if no tone was recorded, since the next line indexes the list.
  ASSERT_EQ(fake.tones.size(), 1u);
  EXPECT_EQ(fake.tones[0].hz, 440u);

  // Over an hour of virtual time has gone by; a fake that really slept would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
}

TEST(FakePlatform, CalendarRollsOver) {
  FakePlatform fake;
  const struct {
    uint16_t year;
    uint8_t month, day;
    uint16_t nextYear;
    uint8_t nextMonth, nextDay, nextWeekday;
  } cases[] = {
      {1995, 12, 31, 1996, 1, 1, 1},  // a Monday
      {1996, 2, 28, 1996, 2, 29, 4},  // leap day, a Thursday
      {2000, 2, 28, 2000, 2, 29, 2},
      {2023, 2, 28, 2023, 3, 1, 3},
  };
  for (const auto& c : cases) {
    // 99 hundredths are 990 ms, so the 10 ms below land exactly on midnight.
    fake.SetClock(c.year, c.month, c.day, 23, 59, 59, 99);
    fake.Advance(10);
    const ClockReading r = fake.Now();
    EXPECT_EQ(r.year, c.nextYear);
    EXPECT_EQ(r.month, c.nextMonth);
    EXPECT_EQ(r.day, c.nextDay);
    // The casts print the month and day as numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(r.weekday, c.nextWeekday) << c.year << "-" << int(c.month) << "-" << int(c.day);
    EXPECT_EQ(r.MillisecondsOfDay(), 0u);
  }
}

TEST(FakePlatform, IdleStopsAtTheNextScriptedKey) {
  FakePlatform fake;
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  fake.PressKeyAt(35, 'a');
  EXPECT_FALSE(fake.KeyWaiting());
  fake.IdleUntilInput(20);
  EXPECT_EQ(fake.elapsedMs, 20u);
  EXPECT_FALSE(fake.KeyWaiting());
  // A full 20 ms would reach 40, but the key is due at 35.
  fake.IdleUntilInput(20);
  EXPECT_EQ(fake.elapsedMs, 35u);  // not past the key
  EXPECT_TRUE(fake.KeyWaiting());
  fake.IdleUntilInput(20);
  EXPECT_EQ(fake.elapsedMs, 35u);  // input waits: no time passes
  EXPECT_EQ(fake.ReadKey().ch, 'a');
  EXPECT_FALSE(fake.KeyWaiting());

  // Reading a key scripted for later waits for it on the virtual clock.
  fake.PressKeyAt(1000, 0, 0x4D);
  const KeyStroke right = fake.ReadKey();
  EXPECT_EQ(right.ch, 0);
  EXPECT_EQ(right.scan, 0x4D);
  // A scripted time counts from the fake's start, not from the call: 1000, not 1035.
  EXPECT_EQ(fake.elapsedMs, 1000u);

  // A caller's byte also ends the idling.
  fake.serial.Type("x");
  fake.IdleUntilInput(20);
  EXPECT_EQ(fake.elapsedMs, 1000u);
}

TEST(FakePlatform, IdlingWithoutEndIsCaught) {
  FakePlatform fake;
  fake.idleLimitMs = 1000;
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) fake.IdleUntilInput(20);
      },
      std::runtime_error);
}

TEST(FakePlatform, EnvironmentArgumentsAndExit) {
  FakePlatform fake;
  // Constructing the fake is enough to make it the platform in use.
  EXPECT_EQ(&Sys(), &fake);
  fake.arguments = {"/Port:0", "/F:Two Words"};
  EXPECT_EQ(Sys().Arguments(), fake.arguments);
  fake.SetEnv("C_Min", "30");
  EXPECT_EQ(Sys().Environment("C_MIN").value_or(""), "30");
  EXPECT_EQ(Sys().Environment("c_min").value_or(""), "30");
  EXPECT_FALSE(Sys().Environment("C_PORT").has_value());
  try {
    Sys().Exit(3);
    // Reached only if Exit came back without throwing.
    FAIL() << "Exit returned";
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(exit.code, 3);
  }
}

}  // namespace
}  // namespace platform
