// The program's pseudo-random numbers.
#pragma once

#include <cstdint>

// Seed the generator from the time of day.
void SeedRandom();
// A number from 0 to n - 1 (0 when n < 1).
int RandomBelow(int n);
