// The tick count, a date and time of day, and the texts of the date and time.
#pragma once

#include <cstdint>
#include <string>

// A date and a time of day to the second. Where a Year holds the year minus
// 1900 (the door's end time), its declaration says so.
struct DateTime {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// About 18.2 ticks a second (1573040 to a day's length) on the monotonic
// clock, from 0 when the program started. Every span the door and the game
// count in ticks (inactivity, the spinner, the critters) counts on it, so a
// step of the wall clock moves none of them.
int32_t TickCount();
// The monotonic millisecond at which tick `tick` begins.
int64_t TickStartMs(int32_t tick);

// HH:MM:SS with the program's fixed divisors (65454, 1091, 18 ticks).
std::string TicksToTime(int32_t ticks);
std::string TimeText();  // the wall clock's time of day, HH:MM:SS
std::string DateText();  // MM/DD/YYYY
