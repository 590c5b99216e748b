/*
 * Feeds byte strings to AnsiPutChar and compares the resulting cursor, attribute, grid cells and
 * emulator state with fixed expectations. Single-sequence behaviour sits in a table run by one
 * parameterised test, which feeds a setup string, then the input, then checks. What needs several
 * steps, such as split input, changing windows, outside writes to ScreenAttr or random bytes, has
 * tests of its own. The emulator and the screen keep global state, so both fixtures reset them
 * before a test starts. Cursor results are read window-relative through ScreenWhereX and
 * ScreenWhereY, cell contents in screen coordinates from the fake platform's grid.
 */
#include "comm/ansi_emulator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <vector>

#include "comm/local_screen.h"
#include "platform/fake_platform.h"

namespace {

using platform::FakePlatform;
using platform::TextScreen;

// ESC is a literal of its own because a hex escape takes in all hex digits that follow: "\x1BA"
// would be read as one overlong character, not as ESC and "A".
std::string Esc(const std::string& rest) { return "\x1B" + rest; }

// A text expected at a screen position and, when `attr` is not negative, the
// attribute of each of its cells.
struct Cells {
  // Screen coordinates counted from 1, not window-relative. The two agree in the table because the
  // door window starts at column 1, row 1.
  int column, row;
  std::string text;
  int attr = -1;
};

// Rows of the table fill these fields by position, so a field inserted in the middle shifts the
// values of the existing rows.
struct Case {
  const char* name;
  bool doorWindow;    // window rows 1-23 as while the door runs, else the whole screen
  std::string setup;  // fed first; its effects are not checked
  std::string input;
  int x, y;           // expected cursor, window-relative
  // For example, 1;5;37;44 gives 9Fh: 80h for blink, 10h for blue background, 08h for bright and
  // 07h for white.
  int attr;           // expected ScreenAttr
  std::vector<Cells> cells;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ESC, "[" and 248 digits fill the buffer to its limit of 250; digit 249 makes 251 and empties it,
// so what follows is drawn as text. Must stay above kCases, which copies it during static
// initialisation: in one source file that runs from top to bottom.
const std::string k249Digits(249, '9');

// The cursor starts at column 1, row 1 with attribute 07h, after `setup`.
const Case kCases[] = {
    // --- cursor position ---------------------------------------------------
    {"row;column", true, "", Esc("[5;10H"), 10, 5, 0x07, {}},
    {"f is H", true, "", Esc("[7;3f"), 3, 7, 0x07, {}},
    {"bare H homes", true, Esc("[5;10H"), Esc("[H"), 1, 1, 0x07, {}},
    {"zeros home", true, Esc("[5;10H"), Esc("[0;0H"), 1, 1, 0x07, {}},
    {"empty row means row 1", true, Esc("[5;5H"), Esc("[;10H"), 10, 1, 0x07, {}},
    {"row only", true, Esc("[5;10H"), Esc("[5H"), 1, 5, 0x07, {}},
    {"row below the window is ignored", true, "", Esc("[24;10H"), 10, 1, 0x07, {}},
    {"column beyond the window is ignored", true, "", Esc("[4;81H"), 1, 4, 0x07, {}},
    {"row 24 fits the whole screen", false, "", Esc("[24;10H"), 10, 24, 0x07, {}},
    {"parameters wrap to 8 bits", true, "", Esc("[261;266H"), 10, 5, 0x07, {}},
    {"equals sign in front", true, "", Esc("[=4;6H"), 6, 4, 0x07, {}},
    {"digit run too long is an error", true, "", Esc("[99999;7H"), 1, 7, 0x07, {}},
    {"leading zeros convert", true, "", Esc("[00000000000000000000005;2H"), 2, 5, 0x07, {}},
    // --- relative moves ------------------------------------------------------
    {"up on row 1 stays", true, "", Esc("[A"), 1, 1, 0x07, {}},
    {"up clamps at row 1", true, Esc("[3;4H"), Esc("[5A"), 4, 1, 0x07, {}},
    {"up 0 does not move", true, Esc("[3;4H"), Esc("[0A"), 4, 3, 0x07, {}},
    {"up default 1", true, Esc("[3;4H"), Esc("[A"), 4, 2, 0x07, {}},
    {"down clamps at the window's last row", true, "", Esc("[99B"), 1, 23, 0x07, {}},
    {"down default 1", true, "", Esc("[B"), 1, 2, 0x07, {}},
    {"right clamps at column 80", true, "", Esc("[99C"), 80, 1, 0x07, {}},
    {"right 255", true, Esc("[2;2H"), Esc("[255C"), 80, 2, 0x07, {}},
    {"left clamps at column 1", true, Esc("[2;9H"), Esc("[20D"), 1, 2, 0x07, {}},
    {"left default 1", true, Esc("[2;9H"), Esc("[D"), 8, 2, 0x07, {}},
    // --- colours -----------------------------------------------------------
    {"bright red keeps the background", true, Esc("[44m"), Esc("[1;31m"), 1, 1, 0x1C, {}},
    {"reset gives 07h", true, Esc("[1;5;31;44m"), Esc("[0m"), 1, 1, 0x07, {}},
    {"bright blink white on blue", true, "", Esc("[1;5;37;44m"), 1, 1, 0x9F, {}},
    {"swap", true, Esc("[0;34;47m"), Esc("[7m"), 1, 1, 0x17, {}},
    {"bright swap", true, Esc("[0;1;32;41m"), Esc("[7m"), 1, 1, 0x2C, {}},
    {"ESC[m is not a reset", true, Esc("[1;33;42m"), Esc("[m"), 1, 1, 0x2E, {}},
    {"unknown parameters are ignored", true, Esc("[36m"), Esc("[22;39;49;2m"), 1, 1, 0x03, {}},
    {"ansi colour order", true, "", Esc("[31m") + "r" + Esc("[33m") + "y" + Esc("[34m") + "b" + Esc("[36m") + "c",
     5, 1, 0x03, {{1, 1, "r", 0x04}, {2, 1, "y", 0x06}, {3, 1, "b", 0x01}}},
    {"background order", true, "", Esc("[41m") + "r" + Esc("[43m") + "y" + Esc("[46;30m") + "c", 4, 1, 0x30,
     {{1, 1, "r", 0x47}, {2, 1, "y", 0x67}, {3, 1, "c", 0x30}}},
    {"at most seven parameters", true, "", Esc("[0;0;0;0;0;0;0;31m"), 1, 1, 0x07, {}},
    {"drawn in the attribute", true, "", Esc("[1;36m") + "ok", 3, 1, 0x0B, {{1, 1, "ok", 0x0B}}},
    // --- erase ---------------------------------------------------------------
    {"2J clears the window", true, "abc" + Esc("[5;5H") + "def", Esc("[2J"), 1, 1, 0x07,
     {{1, 1, std::string(80, ' ')}, {5, 5, "   "}}},
    {"J does not clear", true, "abc", Esc("[J") + Esc("[0J") + Esc("[1J"), 4, 1, 0x07, {{1, 1, "abc"}}},
    {"2J clears in the current attribute", true, "abc", Esc("[44m") + Esc("[2J"), 1, 1, 0x17,
     {{1, 1, "   ", 0x17}, {80, 23, " ", 0x17}}},
    {"K from column 75 on the last row", true, Esc("[23;70H") + "##########", Esc("[23;75H") + Esc("[K"), 75, 23, 0x07,
     {{70, 23, "#####     "}}},
    {"2K acts as K", true, Esc("[3;1H") + "0123456789", Esc("[3;4H") + Esc("[2K"), 4, 3, 0x07,
     {{1, 3, "012       "}}},
    // --- save and restore ----------------------------------------------------
    {"save, move, restore", true, Esc("[7;12H"), Esc("[s") + Esc("[20;2H") + "xy" + Esc("[u"), 12, 7, 0x07, {}},
    {"restore before any save", true, Esc("[7;12H"), Esc("[u"), 1, 1, 0x07, {}},
    // --- modes ---------------------------------------------------------------
    {"=3h switches and clears the whole screen", true, "abc" + Esc("[44m"), Esc("[=3h"), 1, 1, 0x07,
     {{1, 1, "   "}}},
    {"3h is alike", true, "abc", Esc("[3h"), 1, 1, 0x07, {{1, 1, "   "}}},
    {"7h does nothing", true, "abc", Esc("[7h"), 4, 1, 0x07, {{1, 1, "abc"}}},
    {"two parameters do nothing", true, "abc", Esc("[3;3l"), 4, 1, 0x07, {{1, 1, "abc"}}},
    // --- swallowed sequences -------------------------------------------------
    {"question mark ends the sequence", true, "", Esc("[?7h"), 3, 1, 0x07, {{1, 1, "7h"}}},
    {"ESC without [ swallows through the first other byte", true, "", Esc("5;xAB"), 3, 1, 0x07, {{1, 1, "AB "}}},
    {"ESC[ then CR swallows the CR", true, Esc("[1;5H"), Esc("[\r") + "z", 6, 1, 0x07, {{5, 1, "z"}}},
    {"ESC restarts a pending sequence", true, "", Esc("[12") + Esc("[3;4H"), 4, 3, 0x07, {}},
    {"unknown final character", true, "", Esc("[5;5z") + "q", 2, 1, 0x07, {{1, 1, "q"}}},
    {"brackets count as errors", true, "", Esc("[[[[=5m") + "k", 2, 1, 0x07, {{1, 1, "k", 0x07}}},
    {"249 digits drop the sequence, the rest is text", true, "", Esc("[") + k249Digits + "12m", 4, 1, 0x07,
     {{1, 1, "12m"}}},
    {"a sequence of 250 characters is still collected", true, "", Esc("[") + std::string(247, '0') + "1C", 2, 1, 0x07,
     {{1, 1, " "}}},
    // --- text ----------------------------------------------------------------
    {"TAB and form feed are glyphs", true, "", "\t\f", 3, 1, 0x07, {{1, 1, "\t\f"}}},
    {"CR LF", true, "ab", "\r\ncd", 3, 2, 0x07, {{1, 2, "cd"}}},
    {"wrap", true, Esc("[1;79H"), "abc", 2, 2, 0x07, {{79, 1, "ab"}, {1, 2, "c"}}},
    {"80 characters on the last row scroll", true, Esc("[22;1H") + "up" + Esc("[23;1H"), std::string(80, 'w'), 1,
     23, 0x07, {{1, 21, "up"}, {1, 22, std::string(80, 'w')}, {1, 23, std::string(80, ' ')}}},
};

class AnsiEmulatorTest : public ::testing::TestWithParam<Case> {
 protected:
  // ResetAnsiState restores only Ansi and leaves ScreenAttr and the cursor alone, so the screen
  // needs its own reset. Without both, colours or a saved cursor from an earlier test would leak
  // into the next.
  void SetUp() override {
    ScreenInit();
    ResetAnsiState();
  }
  void Feed(const std::string& bytes) {
    for (const char c : bytes) AnsiPutChar(static_cast<uint8_t>(c));
  }
  FakePlatform fake;
};

TEST_P(AnsiEmulatorTest, Case) {
  const Case& c = GetParam();
  // Set before the setup is fed, so that its cursor moves are judged against the same window as
  // the input's. With 23 rows, ESC[24;10H skips the row step and ends at column 10, row 1.
  if (c.doorWindow) ScreenSetWindow(1, 1, 80, 23);
  Feed(c.setup);
  Feed(c.input);
  EXPECT_EQ(ScreenWhereX(), c.x);
  EXPECT_EQ(ScreenWhereY(), c.y);
  // The cast to int makes a failure print the attribute as a hex number; a uint8_t would be
  // streamed as a character.
  EXPECT_EQ(ScreenAttr, c.attr) << std::hex << int{ScreenAttr};
  // A case must end idle, its last sequence either carried out or dropped; leftover bytes would
  // mean the input was not fully consumed.
  EXPECT_TRUE(Ansi.buffer.empty());
  for (const Cells& cells : c.cells) {
    for (std::size_t i = 0; i < cells.text.size(); ++i) {
      // The column runs on without wrapping, so an expected text must fit in its row; text that
      // wraps needs one entry per row.
      const auto& cell = fake.screen.At(cells.column + static_cast<int>(i), cells.row);
      EXPECT_EQ(cell.ch, static_cast<uint8_t>(cells.text[i])) << "column " << cells.column + i << " row " << cells.row;
      if (cells.attr >= 0) {
        EXPECT_EQ(cell.attr, cells.attr) << "column " << cells.column + i << " row " << cells.row;
      }
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// Other characters become underscores, and the index in front keeps apart names that would then be
// equal: "zeros home" becomes "3_zeros_home".
INSTANTIATE_TEST_SUITE_P(Table, AnsiEmulatorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return std::to_string(info.index) + "_" + name;
                         });

class AnsiEmulatorBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenInit();
    ResetAnsiState();
  }
  void Feed(const std::string& bytes) {
    for (const char c : bytes) AnsiPutChar(static_cast<uint8_t>(c));
  }
  FakePlatform fake;
};

TEST_F(AnsiEmulatorBehaviour, ASequenceSplitAcrossCallsIsKept) {
  Feed(Esc("[1"));
  Feed("2;3");
  // The pending bytes wait in Ansi.buffer between calls; the final H then reads row 12 and column
  // 34 from the joined text.
  EXPECT_EQ(Ansi.buffer, Esc("[12;3"));
  Feed("4H");
  EXPECT_EQ(ScreenWhereX(), 34);
  EXPECT_EQ(ScreenWhereY(), 12);
}

TEST_F(AnsiEmulatorBehaviour, ColourStateOutlivesOtherWritersOfTheAttribute) {
  Feed(Esc("[1;32;44m"));
  ScreenAttr = 0x70;  // the status line draws in its own attribute
  Feed(Esc("[31m"));
  // The bright flag and the background come from the emulator's own state,
  // the blink bit is cleared, the background bits are the status line's.
  EXPECT_EQ(ScreenAttr, 0x7C);
  // 31 is ANSI red, PC colour 4. AnsiSetFore keeps 70h of the status line's attribute, then adds 4
  // and 08h for bright, which makes 7Ch. Ansi.back stays 1 since only AnsiSetBack writes it.
  EXPECT_EQ(Ansi.fore, 4);
  EXPECT_EQ(Ansi.back, 1);
}

TEST_F(AnsiEmulatorBehaviour, TextModeLeavesTheColourStateAlone) {
  Feed(Esc("[1;5;33;41m") + Esc("[=3h"));
  // The attribute was CEh before the switch. As the flags survive, a following ESC[31m would give
  // 8Ch, bright and blinking again.
  EXPECT_EQ(ScreenAttr, 0x07);
  EXPECT_TRUE(Ansi.bold);
  EXPECT_TRUE(Ansi.blink);
  EXPECT_EQ(Ansi.fore, 6);
  EXPECT_EQ(Ansi.back, 4);
  EXPECT_EQ(ScreenMode(), TextMode::Colour80);
}

TEST_F(AnsiEmulatorBehaviour, ModeParameters) {
  const struct { int p; TextMode mode; } modes[] = {
      {0, TextMode::Mono40}, {5, TextMode::Mono40}, {1, TextMode::Colour40}, {4, TextMode::Colour40},
      {2, TextMode::Mono80}, {6, TextMode::Mono80}, {3, TextMode::Colour80},
  };
  for (const auto& m : modes) {
    // Neighbouring entries share a mode, so without this return to Colour80 an ignored 5 would
    // still pass on the mode that 0 had left.
    Feed(Esc("[=3h"));
    Feed(Esc("[" + std::to_string(m.p) + "l"));
    EXPECT_EQ(ScreenMode(), m.mode) << m.p;
  }
}

TEST_F(AnsiEmulatorBehaviour, SavedPlaceOutsideANarrowerWindowIsIgnored) {
  // Saved while the whole screen is the window. Were the window narrowed first, row 25 would be
  // ignored and column 80, row 1 saved, a place that still fits.
  Feed(Esc("[25;80H") + Esc("[s"));
  ScreenSetWindow(1, 1, 80, 23);
  // The restore is a single move to column 80, row 25, so it is ignored as a whole; ESC[H, by
  // contrast, tries row and column separately.
  Feed(Esc("[5;5H") + Esc("[u"));
  EXPECT_EQ(ScreenWhereX(), 5);
  EXPECT_EQ(ScreenWhereY(), 5);
}

TEST_F(AnsiEmulatorBehaviour, MovesStayInsideASmallWindow) {
  ScreenSetWindow(20, 5, 30, 8);
  Feed(Esc("[99B") + Esc("[99C"));
  // The window is 11 columns by 4 rows, so the moves clamp to column 11, row 4, which is column
  // 30, row 8 on the screen.
  EXPECT_EQ(fake.screen.cursorColumn, 30);
  EXPECT_EQ(fake.screen.cursorRow, 8);
  Feed(Esc("[K"));
  EXPECT_EQ(fake.screen.At(31, 8).ch, ' ');
  Feed("xy");  // wraps and scrolls inside the window
  // x fills the last cell of the window, the wrap scrolls it up to row 7, and y lands at the left
  // edge of row 8.
  EXPECT_EQ(fake.screen.At(20, 8).ch, 'y');
  EXPECT_EQ(fake.screen.At(30, 7).ch, 'x');
}

// Whatever bytes arrive, the emulator stays in a valid state: the cursor in
// the window, the buffer within its limit, nothing drawn outside the window.
TEST_F(AnsiEmulatorBehaviour, RandomBytesKeepAValidState) {
  // The fixed seed lets a failing run be repeated.
  std::mt19937 random(1234);
  const std::string alphabet = "\x1B[;=0123456789HfABCDJKmsuhl?\r\n\b\ta";
  ScreenSetWindow(3, 2, 70, 22);
  for (int round = 0; round < 20000; ++round) {
    uint8_t ch;
    if (random() % 4 == 0) {
      ch = static_cast<uint8_t>(random() % 256);
    } else {
      ch = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
    }
    // Runs reach 399 digits, so some pass the 250-character limit and spill their remaining digits
    // onto the screen as text.
    if (ch == 0x1B && random() % 50 == 0) {
      // Now and then a very long parameter run.
      Feed(Esc("[") + std::string(random() % 400, static_cast<char>('0' + random() % 10)));
      // Skips the checks for this round; the next single byte makes them. Digits alone complete no
      // sequence, so the window cannot have changed here.
      continue;
    }
    AnsiPutChar(ch);
    // Holds after each byte because AnsiPutChar empties a buffer that grows to 251, and a final
    // character empties it through AnsiExecute.
    ASSERT_LE(Ansi.buffer.size(), kAnsiSequenceLimit);
    const ScreenWindow w = ScreenGetWindow();
    ASSERT_GE(fake.screen.cursorColumn, w.left);
    ASSERT_LE(fake.screen.cursorColumn, w.right);
    ASSERT_GE(fake.screen.cursorRow, w.top);
    ASSERT_LE(fake.screen.cursorRow, w.bottom);
    // Put back before the next byte is fed, so nothing can be drawn in the widened window and the
    // margins stay blank for the last check.
    if (w.bottom != 22) ScreenSetWindow(3, 2, 70, 22);  // a mode switch widened it
  }
  // Outside the window only mode switches may have cleared: blanks remain.
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    // Columns 1 and 80 lie outside the window's columns 3 to 70, so a glyph there would have been
    // drawn past its edge.
    EXPECT_EQ(fake.screen.At(1, row).ch, ' ');
    EXPECT_EQ(fake.screen.At(80, row).ch, ' ');
  }
}

}  // namespace
