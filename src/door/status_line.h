// The operator's status line on rows 24 and 25 of the local screen.
//
// Nothing here ends the call: these calls only draw and compute, and always
// return. The time limit that the shown time left counts down is enforced by
// the call watch (DoorWatch in door/input.h), which calls DrawTimeLeft after
// its checks.
#pragma once

#include <cstdint>

#include "util/clock.h"

extern bool RemoteClock;
extern int LastShownSecond;

void DrawStatusLine();
void DrawTimeLeft(const DateTime& now);
int32_t SecondsOfDay(const DateTime& t);
void SetTimeOfDay(DateTime& t, int32_t seconds);
void SubtractTimeOfDay(DateTime& a, const DateTime& b);

void ResetStatusLineState();
