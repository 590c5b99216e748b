// The collision tests the whole game shares. Positions are map positions.
#pragma once

class LevelRun;

// True when map cell (x, y) holds any code but empty, or a live critter
// covers it. Cells off the map count as occupied.
bool IsOccupied(LevelRun& run, int x, int y);

// True when one of the three cells of column x at the figure's height (rows
// y to y + 2) stops the figure. Objects there are taken on the way (which is
// how walking and jumping take them); the result then tells whether the
// column is still occupied. Columns below 1 and above 79 are blocked and end
// a running jump.
bool ColumnBlocked(LevelRun& run, int x, int y);

// True when something carries the figure: the bottom row, a ladder, an
// occupied cell under its feet, or thin floor that crumbles under it in this
// very test (it carries the figure once more, then it is gone).
bool StandsFirm(LevelRun& run);

// True when cell (x, y) stops climbing: ladder cells never do, otherwise as
// IsOccupied.
bool BlocksClimb(LevelRun& run, int x, int y);

// True for the three ladder codes.
bool IsLadder(LevelRun& run, int x, int y);
