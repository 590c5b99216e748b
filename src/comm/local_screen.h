// The local screen: the platform's 80 x 25 text screen with a window, a
// cursor relative to it and the current attribute.
//
// The cursor lives in the platform's TextScreen (cursorColumn/cursorRow, in
// screen coordinates), so the console shows it where these operations leave
// it; every operation keeps it inside the window. Positions and windows that
// do not fit are ignored, never clamped, and nothing here writes outside the
// 80 x 25 grid.
#pragma once

#include <cstdint>
#include <string>

// The current text attribute (PC attribute byte: bits 0-2 foreground, 3
// bright, 4-6 background, 7 blink).
extern uint8_t ScreenAttr;

// Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25;
// otherwise the cursor goes to the new window's top-left cell.
void ScreenSetWindow(int left, int top, int right, int bottom);
// Window-relative; a position outside the window leaves the cursor alone.
void ScreenGotoXY(int column, int row);
int ScreenWhereX();
int ScreenWhereY();
// CR, LF, BS and BEL move or beep; every other byte is drawn as its glyph.
// Wraps after the window's last column and scrolls below its last row.
void ScreenWrite(uint8_t ch);
void ScreenWrite(const std::string& text);
// Blanks the window in ScreenAttr; the cursor goes to its top-left cell.
void ScreenClear();
// Blanks from the cursor to the window's last column in ScreenAttr, without
// moving the cursor or scrolling (the emulator's erase to end of line).
void ScreenClearToEndOfLine();

enum class TextMode { Mono40 = 0, Colour40 = 1, Mono80 = 2, Colour80 = 3 };
// Clears the whole screen, makes it the window and puts the start attribute
// back. The console always shows 80 x 25 colour cells, so the mode is only
// recorded (ScreenMode) and does not change the grid.
void ScreenTextMode(TextMode mode);
TextMode ScreenMode();

struct ScreenWindow { int left, top, right, bottom; };
ScreenWindow ScreenGetWindow();

// Takes the attribute found at the cursor (blink cleared) as the start
// attribute and makes the whole screen the window. Also the reset for tests.
void ScreenInit();
