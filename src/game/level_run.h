// One attempt at one level: from loading its first map to the caller's
// return to the main menu, with the death or completion box between.
#pragma once

#include <cstdint>

// Plays level `level` (1..LevelCount) of the level table. The main menu
// reaches it through PlayLevelHook.
void PlayLevel(int16_t level);

// The two outcome boxes at column 25, rows 9 to 14.
void DrawDeathBox();
void DrawCompletionBox();
