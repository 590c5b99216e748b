/*
 * Draws bytes into the platform's text grid, confined to a window and coloured by ScreenAttr.
 * Window, start attribute and mode are file-level state, while the cursor lives in the grid.
 * ScreenWrite sends a byte to DrawGlyph or LineFeed, which scroll through ScrollWindowUp and
 * BlankRow. Those helpers assume a cursor already inside the window, so the public calls run
 * KeepCursorInWindow or place the cursor themselves first.
 */
#include "comm/local_screen.h"

#include "platform/platform.h"

using platform::Sys;
using platform::TextScreen;

uint8_t ScreenAttr = 0x07;

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kBS = 8;
constexpr uint8_t kBEL = 7;
constexpr uint8_t kBlinkBit = 0x80;

ScreenWindow window{1, 1, TextScreen::kColumns, TextScreen::kRows};
uint8_t startAttr = 0x07;
TextMode mode = TextMode::Colour80;

TextScreen& Grid() { return Sys().Screen(); }

// Both edges are inclusive, hence the + 1: a window from 30 to 50 is 21 columns wide.
int WindowWidth() { return window.right - window.left + 1; }
int WindowHeight() { return window.bottom - window.top + 1; }

// The TextScreen's cursor is public, so it is brought back inside the window
// before use rather than trusted; the invariant then holds for every writer.
void KeepCursorInWindow(TextScreen& grid) {
  if (grid.cursorColumn < window.left) grid.cursorColumn = window.left;
  if (grid.cursorColumn > window.right) grid.cursorColumn = window.right;
  if (grid.cursorRow < window.top) grid.cursorRow = window.top;
  if (grid.cursorRow > window.bottom) grid.cursorRow = window.bottom;
}

void BlankRow(TextScreen& grid, int row, int fromColumn) {
  for (int column = fromColumn; column <= window.right; ++column) grid.At(column, row) = {' ', ScreenAttr};
}

void ScrollWindowUp(TextScreen& grid) {
  // Rows are copied from the top down, so each one is read before it is overwritten; the other
  // direction would spread the bottom row over the whole window. A one-row window skips the loop
  // and is only blanked.
  for (int row = window.top; row < window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column)
      grid.At(column, row) = grid.At(column, row + 1);
  BlankRow(grid, window.bottom, window.left);
}

// One row down in the same column; below the last row the window scrolls
// and the cursor stays on the last row.
void LineFeed(TextScreen& grid) {
  if (grid.cursorRow < window.bottom) {
    ++grid.cursorRow;
  } else {
    ScrollWindowUp(grid);
  }
}

void DrawGlyph(TextScreen& grid, uint8_t ch) {
  grid.At(grid.cursorColumn, grid.cursorRow) = {ch, ScreenAttr};
  // The wrap happens at once, not at the next glyph, so filling the bottom-right cell already
  // scrolls the window.
  if (grid.cursorColumn < window.right) {
    ++grid.cursorColumn;
  } else {
    grid.cursorColumn = window.left;
    LineFeed(grid);
  }
}

}  // namespace

void ScreenInit() {
  TextScreen& grid = Grid();
  window = {1, 1, TextScreen::kColumns, TextScreen::kRows};
  // Runs after the window is reset, so the cell read next lies on the screen.
  KeepCursorInWindow(grid);
  // Blink is masked off: 0x9E becomes 0x1E.
  startAttr = grid.At(grid.cursorColumn, grid.cursorRow).attr & static_cast<uint8_t>(~kBlinkBit);
  ScreenAttr = startAttr;
  mode = TextMode::Colour80;
  grid.Touch();
}

void ScreenSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > TextScreen::kColumns) return;
  if (top < 1 || top > bottom || bottom > TextScreen::kRows) return;
  window = {left, top, right, bottom};
  TextScreen& grid = Grid();
  grid.cursorColumn = left;
  grid.cursorRow = top;
  grid.Touch();
}

ScreenWindow ScreenGetWindow() { return window; }

void ScreenGotoXY(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  TextScreen& grid = Grid();
  // With window.left at 30, column 21 lands on screen column 50.
  grid.cursorColumn = window.left + column - 1;
  grid.cursorRow = window.top + row - 1;
  grid.Touch();
}

int ScreenWhereX() {
  TextScreen& grid = Grid();
  // Asking for the position can move the cursor: at column 80 with a window from 10 to 20, it is
  // set to 20 and the result is 11.
  KeepCursorInWindow(grid);
  return grid.cursorColumn - window.left + 1;
}

int ScreenWhereY() {
  TextScreen& grid = Grid();
  KeepCursorInWindow(grid);
  return grid.cursorRow - window.top + 1;
}

void ScreenWrite(uint8_t ch) {
  if (ch == kBEL) {
    Sys().Beep();
    return;
  }
  TextScreen& grid = Grid();
  KeepCursorInWindow(grid);
  switch (ch) {
    case kCR:
      grid.cursorColumn = window.left;
      break;
    case kLF:
      LineFeed(grid);
      break;
    case kBS:
      // Moves only: the character stays visible until something overwrites it.
      if (grid.cursorColumn > window.left) --grid.cursorColumn;
      break;
    default:
      DrawGlyph(grid, ch);
      break;
  }
  grid.Touch();
}

void ScreenWrite(const std::string& text) {
  for (const char c : text) ScreenWrite(static_cast<uint8_t>(c));
}

void ScreenClear() {
  TextScreen& grid = Grid();
  for (int row = window.top; row <= window.bottom; ++row) BlankRow(grid, row, window.left);
  grid.cursorColumn = window.left;
  grid.cursorRow = window.top;
  grid.Touch();
}

void ScreenClearToEndOfLine() {
  TextScreen& grid = Grid();
  KeepCursorInWindow(grid);
  BlankRow(grid, grid.cursorRow, grid.cursorColumn);
  grid.Touch();
}

void ScreenTextMode(TextMode newMode) {
  mode = newMode;
  // Window and attribute are set before ScreenClear, which blanks only the current window and in
  // the current ScreenAttr.
  window = {1, 1, TextScreen::kColumns, TextScreen::kRows};
  ScreenAttr = startAttr;
  ScreenClear();
}

TextMode ScreenMode() { return mode; }
