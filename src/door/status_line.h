// The operator's status line on rows 24 and 25 of the local screen.
#pragma once

#include <cstdint>

#include "door/input.h"

extern bool RemoteClock;
extern int LastShownSecond;

void DrawStatusLine();
void DrawTimeLeft(const DateTime& now);
int32_t SecondsOfDay(const DateTime& t);
void SetTimeOfDay(DateTime& t, int32_t seconds);
void SubtractTimeOfDay(DateTime& a, const DateTime& b);

void ResetStatusLineState();
