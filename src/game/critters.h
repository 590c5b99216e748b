// The map's critters: each walks sideways on its own clock, reverses at
// walls, other critters, ledges and the map's edges, and hurts the figure
// when it runs into it. A pursuer turns toward the figure when level with it.
#pragma once

#include <cstdint>
#include <string>

class LevelRun;

// Sends a critter's picture or blank, from the cursor at its top-left cell.
// The map stores each row down as LF and backspaces; a board that turns LF
// into CR LF would draw the lower rows at the screen's left edge, so each LF
// goes out as ESC[B, which moves down in the same column (a critter never
// reaches the window's last row, so an LF would not have scrolled either).
void DrawCritterText(LevelRun& run, const std::string& text);

// Once per game step: every due critter (6 ticks or more since its last
// move) moves or reverses, unless a key is waiting; then the line pacing.
void MoveCritters(LevelRun& run);

// The monotonic millisecond at which the next critter falls due (INT64_MAX
// when the map has none): a game step in which nothing moves sleeps until then.
int64_t NextCritterDueMs(LevelRun& run);

// Whether critter `slot` (1..10) may move so that its left edge is at column
// `newColumn`. Running into the figure hurts it and refuses the move.
bool CritterMayMove(LevelRun& run, int newColumn, int slot);
