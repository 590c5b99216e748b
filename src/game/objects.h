// The map's objects: health and ammunition packs, bonuses, the goal and the
// five portals. Taking happens only here, called by ColumnBlocked for the
// cells of the column the figure walks or jumps into.
#pragma once

#include <cstdint>

class LevelRun;

// Takes the object in map cell (x, y) and returns true; returns false and
// changes nothing for every other code. A portal loads another map of the
// level and redraws the screen with the figure at the portal's target.
bool TakeObject(LevelRun& run, int x, int y);
