// Door input from both sides, the waits, and the call watch (time limit,
// carrier, inactivity).
#pragma once

#include <cstdint>
#include <string>

struct DateTime {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

extern int32_t LastKeyTick;
extern int32_t InactivityLimit;     // 1091
extern int32_t InactivityWarnedAt;  // -1
extern DateTime DoorEndTime;        // its Year holds the year minus 1900
extern int32_t DoorEndStamp;
extern std::string SpinnerChars;    // "|/-\\"
extern int SpinnerIndex;            // 1

// Ticks of silence before the warning, counted back from the time-out.
constexpr int32_t kInactivityWarningLead = 273;
// What the silence count adds when the tick count restarted at midnight
// (86,400 seconds at 55 ms a tick, a little less than a BIOS day).
constexpr int32_t kMidnightTicks = 1570909;
// Ticks each frame of the waiting spinner stands.
constexpr int32_t kSpinnerFrameTicks = 3;

// Seconds on a calendar of twelve 31-day months, wrapping in 32 bits; the
// signed values keep the order of time from 1967 up to 2033.
int32_t CalendarStamp(const DateTime& t);  // t.Year in full (1995)
DateTime DoorNow();  // the operating system's date and time of day

uint8_t DoorReadKey();
bool DoorKeyPressed();
void DoorWaitKey();
void DoorSpinWait();
void DoorWatch();
void DoorCheckCarrier();
// Ends the call with "User Not Reading: Line Full!" when the caller's line
// has taken nothing for more than InactivityLimit ticks.
void DoorCheckLine();
void ComputeEndTime();

// Waiting loops sleep on the inputs (local keys, the caller's line, the
// board's signals, a hang-up) until the moment the next thing is due, on the
// monotonic clock: never a poll at a fixed pace.
// The monotonic millisecond at which the door's own watch next has work: the
// next second of the time left (and of the time limit), the inactivity
// warning, the inactivity time-out.
int64_t DoorNextDueMs();
// Sleeps until `dueMs` (monotonic), or until input may be waiting.
void DoorSleepUntil(int64_t dueMs);

void ResetInputState();
