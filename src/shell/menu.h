// What every menu of the shell shares: the key read and the way back to the
// main menu's screen. (The number and padding forms of its screens are
// util/text.h's.)
#pragma once

#include <cstdint>
#include <string>

constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;

// Waits with the spinner at the cursor, then reads the key; letters come
// back upper-cased. A key of code 0 is followed by one more key, which is
// read and thrown away; 0 is then returned, which no menu lists.
uint8_t MenuReadKey();

// Clears the screen with reset attributes and shows "QW2.Ans": the main
// menu itself never redraws, so every sub-menu leaves this way.
void ReturnToMainMenu();

// For a level the start-up found unplayable (its map missing or breaking a
// rule; the log says which): tells the caller on row 23 that the level is
// not available, waits for a key, then returns to the main menu's screen.
// Nothing is saved and nothing ends.
void TellLevelNotAvailable(int level);
