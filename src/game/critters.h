// The map's critters: each walks sideways on its own clock, reverses at
// walls, other critters, ledges and the map's edges, and hurts the figure
// when it runs into it. A pursuer turns toward the figure when level with it.
#pragma once

#include <cstdint>
#include <string>

// Sends a critter's picture or blank, from the cursor at its top-left cell.
// The map stores each row down as LF and backspaces; a board that turns LF
// into CR LF would draw the lower rows at the screen's left edge, so each LF
// goes out as ESC[B, which moves down in the same column (a critter never
// reaches the window's last row, so an LF would not have scrolled either).
void DrawCritterText(const std::string& text);

// Once per game step: every due critter (6 ticks or more since its last
// move) moves or reverses, unless a key is waiting; then the line pacing.
void MoveCritters();

// Whether critter `slot` (1..10) may move so that its left edge is at column
// `newColumn`. Running into the figure hurts it and refuses the move.
bool CritterMayMove(int newColumn, int slot);

// Critter moves (and reversals) made since program start; the game loop
// reads it to tell a step in which nothing moved.
extern uint32_t CritterMoveCount;
