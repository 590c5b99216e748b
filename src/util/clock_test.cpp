/*
 * Checks the tick count, the time and date texts and the random draws. Tests that need a clock
 * create a FakePlatform first and then move its monotonic and wall clocks by hand, so the expected
 * values are exact. TicksToTime is pure arithmetic and needs no platform.
 */
#include "util/clock.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "util/random.h"

namespace {

// The divisors do not fit each other evenly: 1090 ticks are one short of a minute, yet 1090 / 18
// gives 60 seconds. For 1573039, 24 hours leave 2143 ticks, one minute leaves 1052, and 1052 / 18
// gives 58.
TEST(TicksToTime, UsesTheFixedDivisors) {
  const struct {
    int32_t ticks;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {65454, "01:00:00"},
      {1090, "00:00:60"},
      {1091, "00:01:00"},
      {24 * 65454, "24:00:00"},
      {9 * 65454 + 5 * 1091 + 33 * 18, "09:05:33"},
      {1573039, "24:01:58"},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksToTime(c.ticks), c.text) << c.ticks;
}

TEST(TickCount, CountsOnTheMonotonicClockFromTheProgramsStart) {
  platform::FakePlatform fake;
  fake.SetClock(1995, 7, 4, 23, 59, 59);
  EXPECT_EQ(TickCount(), 0);
  fake.Advance(1000);
  EXPECT_EQ(TickCount(), 18);  // 1573040 / 86400 = 18.2 a second, rounded down
  // Midnight, a clock set an hour back or forward: the count goes on.
  fake.StepWallClock(-3600 * 1000);
  fake.SetClock(1995, 7, 5, 12, 0, 0);
  EXPECT_EQ(TickCount(), 18);
  fake.Advance(3600 * 1000);
  // 3601 seconds * 1573040 / 86400 is about 65561.5, rounded down.
  EXPECT_EQ(TickCount(), 65561);  // an hour and a second
}

TEST(TickCount, EachTickStartsAtTheFirstMillisecondThatCountsIt) {
  // A fresh platform for each case starts the count at 0 again. Tick 1 begins at millisecond 55:
  // 54 still counts as 0, since 54 * 1573040 falls short of 86400000.
  for (const int32_t tick : {1, 2, 3, 18, 1091, 65454, 1573040}) {
    platform::FakePlatform fake;
    fake.Advance(static_cast<uint64_t>(TickStartMs(tick) - 1));
    EXPECT_EQ(TickCount(), tick - 1) << tick;
    fake.Advance(1);
    EXPECT_EQ(TickCount(), tick) << tick;
  }
  EXPECT_EQ(TickStartMs(0), 0);
}

TEST(TimeText, IsTheWallClocksTimeOfDay) {
  platform::FakePlatform fake;
  // The tick divisors would give 24:01:58 here and 00:00:60 at the end of
  // a minute; the log and the status line show the true time.
  fake.SetClock(1995, 7, 4, 23, 59, 59, 99);
  EXPECT_EQ(TimeText(), "23:59:59");
  fake.SetClock(1995, 7, 4, 8, 0, 59, 99);
  EXPECT_EQ(TimeText(), "08:00:59");
  // The 99 passed to SetClock counts hundredths, so ten milliseconds are enough to carry into the
  // next minute.
  fake.Advance(10);
  EXPECT_EQ(TimeText(), "08:01:00");
  fake.StepWallClock(3600 * 1000);
  EXPECT_EQ(TimeText(), "09:01:00");
  fake.SetClock(1995, 7, 4, 23, 59, 59, 99);
  fake.Advance(10);
  EXPECT_EQ(TimeText(), "00:00:00");
  EXPECT_EQ(DateText(), "07/05/1995");
}

TEST(DateText, IsMonthDayYear) {
  platform::FakePlatform fake;
  fake.SetClock(1995, 7, 4, 9, 5, 33);
  EXPECT_EQ(DateText(), "07/04/1995");
  fake.SetClock(2024, 12, 31, 0, 0, 0);
  EXPECT_EQ(DateText(), "12/31/2024");
}

TEST(RandomBelow, StaysInRangeAndRepeatsForOneSeed) {
  platform::FakePlatform fake;
  SeedRandom();
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) {
    const int n = RandomBelow(3);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 3);
    first.push_back(n);
  }
  SeedRandom();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomBelow(3), first[i]);
  // A bound of zero or less leaves no range to draw from, and the expected answer is 0.
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-4), 0);
  EXPECT_EQ(RandomBelow(1), 0);
}

}  // namespace
