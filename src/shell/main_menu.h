// The main menu, the instructions menu and the scores menu.
#pragma once

#include <cstdint>
#include <functional>

// The game's level run, set by the program's entry: the shell calls the game
// through it so that the game can build on the shell and not the reverse.
extern std::function<void(int16_t level)> PlayLevelHook;

// Runs until the caller quits, then saves the caller's record.
void MainMenu();
void InstructionMenu();
void ScoreMenu();
