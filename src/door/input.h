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
extern DateTime DoorEndTime;
extern int32_t DoorEndStamp;
extern std::string SpinnerChars;    // "|/-\\"
extern int SpinnerIndex;            // 1

int32_t CalendarStamp(const DateTime& t);
DateTime DoorNow();  // the operating system's date and time of day

uint8_t DoorReadKey();
bool DoorKeyPressed();
void DoorWaitKey();
void DoorSpinWait();
void DoorWatch();
void DoorCheckCarrier();
void ComputeEndTime();

void ResetInputState();
