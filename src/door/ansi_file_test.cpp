/*
 * Shows screen files through ShowAnsiFile on a fake serial line and compares the bytes the caller
 * receives, the local screen and the log. SetUp puts a remote caller on COM1, since the checks
 * read what the serial side was sent. Shown writes a file into the test's temporary directory,
 * empties the record of sent bytes and calls, and returns what that one showing sent. Tests that
 * call ShowAnsiFile directly see the bytes of all their showings added up.
 */
#include "door/ansi_file.h"

#include <algorithm>

#include "door/door_test_fixture.h"

namespace {

class AnsiFileTest : public DoorTest {
 protected:
  void SetUp() override { StartRemote(); }
  // What the caller received, and whether the line was drained after it.
  std::string Shown(const std::string& bytes) {
    WriteFile("Screen.Ans", bytes);
    // Emptied before each showing, so that a table case is not judged by the bytes or the flush of
    // the case before it.
    fake.serial.sent.clear();
    fake.serial.calls.clear();
    ShowAnsiFile("Screen.Ans");
    return fake.serial.sent;
  }
  bool Flushed() const {
    return std::find(fake.serial.calls.begin(), fake.serial.calls.end(), "flush") != fake.serial.calls.end();
  }
};

TEST_F(AnsiFileTest, LinesGoOutWithCrLfBetweenThem) {
  // The literal "A\x1a" "B" is in two pieces because B is a hexadecimal digit and would otherwise
  // be read as part of the escape.
  struct Case { const char* what; std::string file; std::string sent; };
  const Case cases[] = {
      {"three lines ending in CR LF", "one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r\nthree"},
      {"no line end after the last line", "one\r\ntwo", "one\r\ntwo"},
      {"an empty line inside", "a\r\n\r\nb\r\n", "a\r\n\r\nb"},
      {"a lone CR ends a line too", "a\rb", "a\r\nb"},
      {"LF-only lines are one line, LFs kept", "a\nb\nc\n", "a\nb\nc\n"},
      {"Ctrl-Z ends the file", "A\x1a" "B", "A"},
      {"Ctrl-Z after a line end", "A\r\n\x1a\r\nB", "A"},
      {"ANSI and code page 437 bytes pass as they are", "\x1b[1;31m\xC4\xDB\xB3\x07\r\n", "\x1b[1;31m\xC4\xDB\xB3\x07"},
      {"an empty file", "", ""},
      {"a file beginning with Ctrl-Z", "\x1a" "hidden", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.file), c.sent) << c.what;
    EXPECT_TRUE(Flushed()) << c.what;
  }
}

TEST_F(AnsiFileTest, LongLinesLoseEverythingPast255) {
  const std::string line = std::string(255, 'a') + std::string(45, 'b');
  // The 45 b's are dropped, yet the next line still starts at its own beginning. In the second
  // file the LF ends nothing, so 300 x's, the LF and 10 y's are one line of 311 bytes, cut to 255
  // x's.
  EXPECT_EQ(Shown(line + "\r\nnext\r\n"), std::string(255, 'a') + "\r\nnext");
  EXPECT_EQ(Shown(std::string(300, 'x') + "\n" + std::string(10, 'y')), std::string(255, 'x'));
}

TEST_F(AnsiFileTest, NamesAreFoundWithoutRegardToCase) {
  WriteFile("QW1.ANS", "title");
  ShowAnsiFile("QW1.Ans");
  EXPECT_EQ(fake.serial.sent, "title");
}

TEST_F(AnsiFileTest, AMissingFileCostsOnlyTheErrorLine) {
  fake.serial.calls.clear();
  ShowAnsiFile("QW7.Ans");
  EXPECT_EQ(fake.serial.sent, "ERROR: Can't Find/Open Ansi File: QW7.Ans");
  EXPECT_EQ(LocalText(1, 1, 41), "ERROR: Can't Find/Open Ansi File: QW7.Ans");
  // The error branch returns before ComFlushOutput.
  EXPECT_FALSE(Flushed());
}

TEST_F(AnsiFileTest, AMissingFileIsLoggedOnceWithItsName) {
  ShowAnsiFile("QW7.Ans");
  ShowAnsiFile("QW7.Ans");
  ShowAnsiFile("QW9.Ans");
  // QW7 comes back after QW9: the log must remember every name already reported, not just the
  // latest one.
  ShowAnsiFile("QW7.Ans");
  EXPECT_EQ(ReadFile("Quabbler.Log"), LogEntry(DateText() + "   " + TimeText(), "ERROR: Can't Find/Open Ansi File: QW7.Ans") +
                                          LogEntry(DateText() + "   " + TimeText(), "ERROR: Can't Find/Open Ansi File: QW9.Ans"));
  // Every showing still has its error line.
  EXPECT_EQ(fake.serial.sent, "ERROR: Can't Find/Open Ansi File: QW7.Ans"
                              "ERROR: Can't Find/Open Ansi File: QW7.Ans"
                              "ERROR: Can't Find/Open Ansi File: QW9.Ans"
                              "ERROR: Can't Find/Open Ansi File: QW7.Ans");
}

TEST_F(AnsiFileTest, ADirectoryIsNoScreenFile) {
  std::filesystem::create_directory("QW2.Ans");
  // The name exists here, but the open must still fail and lead to the error line.
  ShowAnsiFile("QW2.Ans");
  EXPECT_EQ(fake.serial.sent, "ERROR: Can't Find/Open Ansi File: QW2.Ans");
}

TEST_F(AnsiFileTest, ABinaryFileIsSentAsItIs) {
  std::string bytes;
  // Gives zeros, z's and bytes from 80h to E3h, so neither a CR nor a Ctrl-Z can end the line
  // early.
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i % 26 == 25 ? 'z' : (i * 7) % 26 == 0 ? 0 : 0x80 + i % 100));
  EXPECT_EQ(Shown(bytes), bytes.substr(0, 255));  // one line, no CR in it
}

TEST_F(AnsiFileTest, TheLocalScreenShowsTheFileToo) {
  // The escape sequence moves to row 2, column 3, while LocalText takes the column first. The CR
  // LF then leads to column 1 of row 3.
  Shown("\x1b[2;3HHello\r\nWorld");
  EXPECT_EQ(LocalText(3, 2, 5), "Hello");
  EXPECT_EQ(LocalText(1, 3, 5), "World");
}

}  // namespace
