/*
 * Holds the storage for the run's shared variables and two nested resets: the program-start one
 * runs the level one first, then restores what a level start leaves alone.
 */
#include "game/game_state.h"

int16_t Health = 10;
int16_t Ammo = 0;
int16_t LevelScore = 0;
bool QuitRequested = false;
bool Dead = false;
bool LevelComplete = false;

int16_t FigureColumn = 0;
int16_t FigureRow = 0;
int16_t JumpPhase = 0;
bool OnLadder = false;
bool ClimbFrame = false;
bool WalkRightFrame = true;
bool WalkLeftFrame = true;

std::array<ShotSlot, kShotSlots> ShotSlots{};

std::string MessageText;
int16_t MessageColumn = 0;

// Copying a default slot zeroes Direction, which marks the slot free, and empties its text.
void ClearShotSlots() { ShotSlots.fill(ShotSlot{}); }

void StartLevelState() {
  Health = 10;
  QuitRequested = false;
  Ammo = 0;
  Dead = false;
  JumpPhase = 0;
  OnLadder = false;
  LevelScore = 0;
  LevelComplete = false;
  MessageText.clear();
  ClearShotSlots();
}

void ResetGameState() {
  StartLevelState();
  FigureColumn = 0;
  FigureRow = 0;
  MessageColumn = 0;
  ClimbFrame = false;
  WalkRightFrame = true;
  WalkLeftFrame = true;
}
