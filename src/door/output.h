// Output to both screens: the local emulator and, with a caller on line, the
// serial port. Only DoorPutChar touches the two channels. Output never ends
// the call and never calls up into the call watch (door/input.h); the paced
// erase that watches the line meanwhile is door/backspace.h.
#pragma once

#include <cstdint>
#include <string>

void DoorPutChar(uint8_t ch);
void DoorWrite(const std::string& text);
void DoorGotoXY(int column, int row);
void DoorWriteAt(int column, int row, const std::string& text);
void DoorClearScreen();
