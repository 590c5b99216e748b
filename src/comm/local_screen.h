// The local screen: the platform's 80 x 25 text screen with a window, a
// cursor relative to it and the current attribute.
#pragma once

#include <cstdint>
#include <string>

// The current text attribute (PC attribute byte).
extern uint8_t ScreenAttr;

void ScreenSetWindow(int left, int top, int right, int bottom);
void ScreenGotoXY(int column, int row);  // window-relative
int ScreenWhereX();
int ScreenWhereY();
void ScreenWrite(uint8_t ch);
void ScreenWrite(const std::string& text);
void ScreenClear();
enum class TextMode { Mono40 = 0, Colour40 = 1, Mono80 = 2, Colour80 = 3 };
void ScreenTextMode(TextMode mode);

struct ScreenWindow { int left, top, right, bottom; };
ScreenWindow ScreenGetWindow();

// Takes the attribute found at the cursor (blink cleared) as the start
// attribute and makes the whole screen the window.
void ScreenInit();
