// The figure's shots: up to five in flight along its body row, one column a
// shot step. A shot destroys thin walls and bonuses and wounds critters.
#pragma once

class LevelRun;

// Key commands "," and ".".
void ShootLeft(LevelRun& run);
void ShootRight(LevelRun& run);

// One shot step: every shot in flight moves a column, then a pause of 50 ms,
// the time unit of all the game's animation.
void MoveShots(LevelRun& run);

// A shot struck map cell (x, y): flash an X there, destroy a thin wall or a
// bonus, wound (and perhaps kill) the critters covering the cell.
void ShotHits(LevelRun& run, int x, int y);

// One of the three praise messages, at random.
void PraiseKill(LevelRun& run);

// Shots in flight now.
int ShotsInFlight(LevelRun& run);
