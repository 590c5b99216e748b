// The tick count of the day and the texts of the date and time.
#pragma once

#include <cstdint>
#include <string>

// Ticks since local midnight, about 18.2 a second (1573040 a day).
int32_t TickCount();

// HH:MM:SS with the program's fixed divisors (65454, 1091, 18 ticks).
std::string TicksToTime(int32_t ticks);
std::string TimeText();  // TicksToTime(TickCount())
std::string DateText();  // MM/DD/YYYY
