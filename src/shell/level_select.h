// The level selection: a window of 16 rows (6 to 21, columns 6 to 49) over
// the level table, a bar on the selected level and a scroll marker in
// column 52. Only open levels (RequiredProgress at most the caller's
// Progress) can be chosen.
#pragma once

#include <cstdint>
#include <string>

// The level number as the screen shows it: at least three digits.
std::string LevelNumberText(int32_t level);
// The row of the scroll marker for level `level` (7 near the first level,
// 20 for the last).
int MarkerRow(int level);

void LevelSelect();
