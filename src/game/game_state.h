// The state of one level run, shared by every part of the game: the panel's
// numbers, the run's outcome flags, the figure, the shots in flight and the
// message line. A level run sets it up afresh (PlayLevel); nothing clears it
// after a run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

extern int16_t Health;      // the run ends when it falls below 1
extern int16_t Ammo;        // shots left
extern int16_t LevelScore;  // bonuses taken in this run
extern bool QuitRequested;  // set by the quit key
extern bool Dead;           // the run ended with Health below 1
extern bool LevelComplete;  // set by taking the goal

// The figure. FigureColumn is the column of its centre (its head), FigureRow
// the map row of its head; the figure covers the 3 x 3 cells from
// (FigureColumn - 1, FigureRow) to (FigureColumn + 1, FigureRow + 2).
extern int16_t FigureColumn;
extern int16_t FigureRow;
// 0 when not jumping; 1..15 during a jump to the right, -1..-15 to the left.
extern int16_t JumpPhase;
extern bool OnLadder;
// Which picture comes next. These live for the whole program run, from level
// to level, and are not touched by a level's set-up.
extern bool ClimbFrame;      // false at program start
extern bool WalkRightFrame;  // true at program start
extern bool WalkLeftFrame;   // true at program start

// One shot in flight. Direction 0 marks a free slot.
struct ShotSlot {
  int16_t Column = 0;
  int16_t Row = 0;  // map row
  int16_t Direction = 0;  // -1 left, +1 right
  std::string Text;       // at most 32 characters: what draws the shot
};
constexpr int kShotSlots = 5;
// Slots 1..5 are ShotSlots[0..4].
extern std::array<ShotSlot, kShotSlots> ShotSlots;

// The message line on row 23: empty when no message is shown.
extern std::string MessageText;
extern int16_t MessageColumn;  // screen column of its first character

// Every shot slot free.
void ClearShotSlots();

// The set-up of a level run (everything but the figure's place, which the
// play screen takes from the map, and the picture flags).
void StartLevelState();

// Back to the values at program start, the picture flags included (tests).
void ResetGameState();
