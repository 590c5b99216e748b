// The local ANSI emulator fed arbitrary output. The first four bytes choose
// the window (as the door narrows it to rows 1-23 for the status line), the
// rest is fed one byte at a time. After every byte:
//   - the cursor is inside the window, in screen and in window terms;
//   - the pending sequence never outgrows its limit;
//   - once a colour command has brought the attribute to its formula
//     (fore + 8 bold + 16 back + 128 blink), it keeps it until a video-mode
//     command puts the start attribute back;
// and no cell outside the window ever changes while that window holds.
#include <array>

#include "fuzz/fuzz_support.h"

namespace {

using Cells = std::array<std::array<platform::TextScreen::Cell, platform::TextScreen::kColumns>,
                         platform::TextScreen::kRows>;

uint8_t Formula() {
  return static_cast<uint8_t>(Ansi.fore + 8 * Ansi.bold + 16 * Ansi.back + 128 * Ansi.blink);
}

bool SameWindow(const ScreenWindow& a, const ScreenWindow& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void CheckOutsideUnchanged(const Cells& before, const ScreenWindow& w) {
  const platform::TextScreen& screen = fuzz::Fake().Screen();
  for (int row = 1; row <= platform::TextScreen::kRows; ++row)
    for (int column = 1; column <= platform::TextScreen::kColumns; ++column) {
      const bool inside = column >= w.left && column <= w.right && row >= w.top && row <= w.bottom;
      if (!inside)
        FUZZ_CHECK(screen.At(column, row) == before[row - 1][column - 1], "a cell outside the window changed");
    }
}

void CheckCursor(const ScreenWindow& w) {
  const platform::TextScreen& screen = fuzz::Fake().Screen();
  FUZZ_CHECK(screen.cursorColumn >= w.left && screen.cursorColumn <= w.right, "cursor column outside the window");
  FUZZ_CHECK(screen.cursorRow >= w.top && screen.cursorRow <= w.bottom, "cursor row outside the window");
  FUZZ_CHECK(ScreenWhereX() >= 1 && ScreenWhereX() <= w.right - w.left + 1, "window-relative column out of range");
  FUZZ_CHECK(ScreenWhereY() >= 1 && ScreenWhereY() <= w.bottom - w.top + 1, "window-relative row out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  fuzz::ResetLowerRooms();
  platform::TextScreen& screen = fuzz::Fake().Screen();
  // Something to overwrite, so that a stray write shows.
  for (int row = 1; row <= platform::TextScreen::kRows; ++row)
    for (int column = 1; column <= platform::TextScreen::kColumns; ++column)
      screen.At(column, row) = {static_cast<uint8_t>('a' + (row + column) % 26), 0x1E};

  const int left = 1 + data[0] % 80;
  const int right = left + data[1] % (81 - left);
  const int top = 1 + data[2] % 25;
  const int bottom = top + data[3] % (26 - top);
  ScreenSetWindow(left, top, right, bottom);
  data += 4;
  size -= 4;

  ScreenWindow window = ScreenGetWindow();
  Cells before = screen.cells;
  bool outsideMatters = true;
  for (uint8_t ch : std::string("\x1b[0m")) AnsiPutChar(ch);
  bool synced = true;
  FUZZ_CHECK(ScreenAttr == Formula(), "ESC[0m does not give the formula");

  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t ch = data[i];
    const bool collecting = !Ansi.buffer.empty();
    if (collecting && (ch == 'h' || ch == 'l') && outsideMatters) CheckOutsideUnchanged(before, window);
    AnsiPutChar(ch);
    const bool completed = collecting && Ansi.buffer.empty() && ch != 27;

    const ScreenWindow now = ScreenGetWindow();
    if (!SameWindow(now, window)) {
      // Only a video-mode command changes the window: to the whole screen.
      FUZZ_CHECK(completed && (ch == 'h' || ch == 'l'), "the window changed without a mode command");
      FUZZ_CHECK(now.left == 1 && now.top == 1 && now.right == 80 && now.bottom == 25,
                 "a mode command left a window other than the whole screen");
      window = now;
      outsideMatters = false;
    }
    CheckCursor(window);
    FUZZ_CHECK(Ansi.buffer.size() <= kAnsiSequenceLimit, "pending sequence past its limit");
    FUZZ_CHECK(Ansi.fore <= 7 && Ansi.back <= 7, "colour state out of range");

    if (completed && (ch == 'h' || ch == 'l')) synced = false;
    if (synced) FUZZ_CHECK(ScreenAttr == Formula(), "attribute left its formula after a colour command");
    if (completed && ch == 'm' && ScreenAttr == Formula()) synced = true;
  }
  if (outsideMatters) CheckOutsideUnchanged(before, window);
  return 0;
}
