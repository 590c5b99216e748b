// The main menu, the instructions menu and the scores menu.
#pragma once

#include <cstdint>

// The game's level run, set by the program's entry: the shell calls the game
// through it so that the game can build on the shell and not the reverse.
extern void (*PlayLevelHook)(int16_t level);

// Runs until the caller quits, then saves the caller's record.
void MainMenu();
void InstructionMenu();
void ScoreMenu();
