/*
 * Runs the four drop file readers on small files written on the spot, then compares the global
 * DropInfo, and what the fake platform was told about the line, with the expected values. Builders
 * such as DoorSysLines put each value on the line its format uses, Lines joins the text, and
 * tables of DropCase rows go through DropFileTest::RunCases. The readers report through globals
 * and the rows use relative paths, so each row gets a working directory of its own and a reset of
 * DropInfo and the fake's overrides before its reader runs. Tests that need file permissions, an
 * environment setting or a preset value call the reader directly.
 */
#include "door/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "door/door_test_fixture.h"

namespace {

using Reader = bool (*)(const std::string&);

// The first `count` lines.
std::vector<std::string> Resized(std::vector<std::string> lines, std::size_t count) {
  // The vector came in by value, so the caller's copy keeps its length. A count above the present
  // size would add empty lines instead of cutting.
  lines.resize(count);
  return lines;
}

// The end goes after every line, the last one included, so a file built here finishes with a line
// end. A case that wants none has to strip it from the result.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A Door.Sys of the usual 52 lines with the five lines the door reads.
std::vector<std::string> DoorSysLines(const std::string& port, const std::string& baud, const std::string& node,
                                      const std::string& name, const std::string& minutes) {
  std::vector<std::string> lines = {port, baud, "8", node, "Y", "Y", "Y", "Y", "Springfield", name};
  for (int line = 11; line <= 18; ++line) lines.push_back("filler " + std::to_string(line));
  lines.push_back(minutes);
  for (int line = 20; line <= 52; ++line) lines.push_back("x");
  return lines;
}
// The same arguments as DoorSysLines, joined with CR LF. Cases that cut, shift or re-end the lines
// start from DoorSysLines instead.
std::string DoorSys(const std::string& port, const std::string& baud, const std::string& node,
                    const std::string& name, const std::string& minutes) {
  return Lines(DoorSysLines(port, baud, node, name, minutes));
}

std::vector<std::string> DorInfoLines(const std::string& port, const std::string& baud, const std::string& first,
                                      const std::string& last, const std::string& minutes) {
  return {"Some BBS", "SYSOP", "NAME", port, baud, "0", first, last, "Springfield", "1", "30", minutes, "-1", "x"};
}
std::string DorInfo(const std::string& port, const std::string& baud, const std::string& first,
                    const std::string& last, const std::string& minutes) {
  return Lines(DorInfoLines(port, baud, first, last, minutes));
}

std::string ChainTxt(const std::string& name, const std::string& seconds, const std::string& rate,
                     const std::string& port) {
  std::vector<std::string> lines = {"17", "alias", name};
  for (int line = 4; line <= 15; ++line) lines.push_back(std::to_string(line));
  lines.push_back(seconds);
  for (int line = 17; line <= 19; ++line) lines.push_back(std::to_string(line));
  lines.push_back(rate);
  lines.push_back(port);
  for (int line = 22; line <= 31; ++line) lines.push_back(std::to_string(line));
  return Lines(lines);
}

// One thing to create in a case's directory before the reader runs. Names are relative and may
// hold directories, which RunCases creates on the way.
struct File {
  std::string name;  // a name ending in "/" is a directory
  // Written as they stand, line ends included; ignored when the name denotes a directory.
  std::string bytes;
};

// One row of a table. The member order matters, because the rows are brace-initialized by
// position; problem has a default and comes last so that a row may leave it out.
struct DropCase {
  // Added to every check's message, since all rows share the same lines of RunCases and a failure
  // could not be told apart otherwise.
  const char* what;
  Reader reader;
  std::vector<File> files;
  // Handed to the reader unchanged, and so resolved against the case's own directory. It may name
  // a file, a directory, or be empty.
  std::string path;
  bool ok;
  // Expected on success: port, baud, node, name, minutes.
  DropInfoRecord expected;
  // Expected on failure, where given: what the log is told.
  std::string problem = "";
};

// Builds the expected record for a successful read. An empty line means the platform must have
// been told nothing. File is left empty because RunCases does not compare it.
DropInfoRecord Info(uint8_t port, int32_t baud, uint8_t node, std::string name, int32_t minutes,
                    std::string line = "") {
  DropInfoRecord info;
  info.Port = port;
  info.Baud = baud;
  info.Node = node;
  info.UserName = std::move(name);
  info.MinutesLeft = minutes;
  info.Line = std::move(line);
  return info;
}

std::vector<std::string> Door32Lines(const std::string& commType, const std::string& handle, const std::string& baud,
                                     const std::string& name, const std::string& minutes, const std::string& node,
                                     const std::string& alias = "JD") {
  // Eleven lines: comm type 1, handle 2, baud 3, real name 6, alias 7, minutes 9, node 11. The
  // fixed "100" and "1" on either side of the minutes differ from the minutes the cases use, so
  // reading a neighbouring line by mistake shows.
  return {commType, handle, baud, "Some BBS 1.0", "17", name, alias, "100", minutes, "1", node};
}
// Leaves the alias at "JD". The case about a blank real name needs another alias and calls
// Door32Lines itself.
std::string Door32(const std::string& commType, const std::string& handle, const std::string& baud,
                   const std::string& name, const std::string& minutes, const std::string& node) {
  return Lines(Door32Lines(commType, handle, baud, name, minutes, node));
}

// Adds the table runner to DoorTest, which supplies dir_, WriteFile and the fake platform used
// here.
class DropFileTest : public DoorTest {
 protected:
  // Runs each case in a directory of its own.
  void RunCases(const std::vector<DropCase>& cases) {
    int number = 0;
    for (const DropCase& c : cases) {
      // Directories are case1, case2 and so on below dir_. Separate ones keep a file of an earlier
      // row from being found by a later one, which would spoil the rows that expect no file or a
      // choice between several.
      const std::filesystem::path place = dir_ / ("case" + std::to_string(++number));
      std::filesystem::create_directory(place);
      // Must come before the files are created, as their names and the reader's path are both
      // relative to this directory.
      std::filesystem::current_path(place);
      for (const File& f : c.files) {
        // The test for an empty name comes first because back() on an empty string is undefined.
        if (!f.name.empty() && f.name.back() == '/') {
          std::filesystem::create_directories(f.name);
        } else {
          // "bbs/node1/DOOR.SYS" needs bbs/node1 first; a bare "Door.Sys" has no parent and goes
          // straight into the case's directory.
          if (std::filesystem::path(f.name).has_parent_path())
            std::filesystem::create_directories(std::filesystem::path(f.name).parent_path());
          WriteFile(f.name, f.bytes);
        }
      }
      // Clear first, then plant the name: the other way round the marker would be wiped. A failing
      // reader must leave "untouched" in place, and a successful one that forgot to store the name
      // would be caught by the comparison with the expected name.
      ClearDropInfo();
      DropInfo.UserName = "untouched";
      // The fake lives as long as the whole test, so a "socket:12" from one row would otherwise
      // still be there when the next row's overrides are compared.
      fake.lineOverrides.clear();
      // EXPECT and not ASSERT, so that one bad row does not stop the rows after it.
      EXPECT_EQ(c.reader(c.path), c.ok) << c.what;
      if (c.ok) {
        EXPECT_EQ(DropInfo.Port, c.expected.Port) << c.what;
        EXPECT_EQ(DropInfo.Baud, c.expected.Baud) << c.what;
        EXPECT_EQ(DropInfo.Node, c.expected.Node) << c.what;
        EXPECT_EQ(DropInfo.UserName, c.expected.UserName) << c.what;
        EXPECT_EQ(DropInfo.MinutesLeft, c.expected.MinutesLeft) << c.what;
        EXPECT_EQ(DropInfo.Line, c.expected.Line) << c.what;
        // A caller on a socket or the standard streams: the platform has
        // been told which line the port is.
        std::map<int, std::string> overrides;
        // With Port 1 and Line "socket:7" the map must be exactly {1: "socket:7"}. With an empty
        // Line it must be empty, which also proves that a plain COM port or a local run sets no
        // override.
        if (!c.expected.Line.empty()) overrides[c.expected.Port] = c.expected.Line;
        EXPECT_EQ(fake.lineOverrides, overrides) << c.what;
      } else {
        // A failed read leaves nothing half-filled behind.
        EXPECT_EQ(DropInfo.UserName, "untouched") << c.what;
        // Zero is the state after ClearDropInfo. Node is not compared here because ReadDorInfo
        // sets it to 255 even when it fails.
        EXPECT_EQ(DropInfo.Baud, 0) << c.what;
        EXPECT_EQ(DropInfo.MinutesLeft, 0) << c.what;
        EXPECT_EQ(DropInfo.Line, "") << c.what;
        EXPECT_TRUE(fake.lineOverrides.empty()) << c.what;
        // An empty problem means the row does not care about the wording, not that the reader must
        // give none.
        if (!c.problem.empty()) {
          EXPECT_EQ(DropFileProblem(), c.problem) << c.what;
        }
      }
      // Leaves the case's directory, so that after the last row the process stands in dir_ again.
      std::filesystem::current_path(dir_);
    }
  }
};

TEST_F(DropFileTest, DoorSys) {
  const std::string john = DoorSys("COM1:", "2400", "3", "John Doe", "45");
  // Filled below with 600 bytes. As 37 is odd, i * 37 + 11 runs through all 256 byte values every
  // 256 steps, so the noise holds zero bytes, CR and LF too; the one value replaced is 0x1a, by
  // 0xff.
  std::string binary;
  // Noise without a Ctrl-Z (which would end the file early and make it an
  // empty, and readable, drop file).
  for (int i = 0; i < 600; ++i) binary.push_back(static_cast<char>((i * 37 + 11) % 256 == 0x1a ? 0xff : (i * 37 + 11) % 256));
  std::string lfOnly = Lines(DoorSysLines("COM2:", "9600", "4", "Lf Only", "30"), "\n");
  std::vector<std::string> tenLines = DoorSysLines("COM1:", "2400", "3", "Ten Lines", "45");
  tenLines.resize(10);
  std::vector<std::string> emptyBeforeNode = DoorSysLines("COM1:", "2400", "", "Shifted", "45");
  emptyBeforeNode.insert(emptyBeforeNode.begin() + 4, "7");  // the node moves to line 5
  // 300 characters go in and 255 are expected back: a long name is cut, not refused.
  std::vector<std::string> longName = DoorSysLines("COM1:", "2400", "3", std::string(300, 'L'), "45");
  std::string mixed;
  int number = 0;
  for (const std::string& line : DoorSysLines("COM1:", "2400", "3", "John Doe", "45"))
    mixed += line + (++number % 3 == 0 ? "\r\n" : number % 3 == 1 ? "\n" : "\r");
  // Makes the fake platform turn this line down. "COM0:SOCKET99" is well formed, so the refusal is
  // what has to make that row fail.
  fake.refusedLines = {"socket:99"};

  // Some rows by number: "$960" is hexadecimal, 9 * 256 + 6 * 16 = 2400, and node 300 wraps in a
  // byte to 300 - 256 = 44. "3 x" reads as 3 while "3x" fails, because a blank must end the
  // number. 99999999999 is held at 2147483647 as minutes but refused as a rate. When "Door.Sys"
  // does not exist the path is taken for a directory, which is why the message names
  // "Door.Sys/Door.Sys".
  RunCases({
      {"the file named by the path", ReadDoorSys, {{"Door.Sys", john}}, "Door.Sys", true,
       Info(1, 2400, 3, "John Doe", 45)},
      {"a node-numbered file under another name", ReadDoorSys, {{"DOOR3.SYS", john}}, "DOOR3.SYS", true,
       Info(1, 2400, 3, "John Doe", 45)},
      {"a directory without a trailing separator", ReadDoorSys, {{"bbs/node1/DOOR.SYS", john}}, "bbs/node1",
       true, Info(1, 2400, 3, "John Doe", 45)},
      {"a directory with a trailing separator", ReadDoorSys, {{"bbs/door.sys", john}}, "bbs/", true,
       Info(1, 2400, 3, "John Doe", 45)},
      {"an empty path is the current directory", ReadDoorSys, {{"door.sys", john}}, "", true,
       Info(1, 2400, 3, "John Doe", 45)},
      {"COM0: is a local run", ReadDoorSys, {{"Door.Sys", DoorSys("COM0:", "0", "1", "Sysop", "60")}},
       "Door.Sys", true, Info(0, 0, 1, "Sysop", 60)},
      {"COM2:", ReadDoorSys, {{"Door.Sys", DoorSys("COM2:", "38400", "2", "Al", "5")}}, "Door.Sys", true,
       Info(2, 38400, 2, "Al", 5)},
      {"a port line too short for a digit", ReadDoorSys, {{"Door.Sys", DoorSys("CO", "2400", "1", "Al", "5")}},
       "Door.Sys", true, Info(0, 2400, 1, "Al", 5)},
      {"hexadecimal and wrapped node", ReadDoorSys, {{"Door.Sys", DoorSys("COM1:", "$960", "300", "Al", "5")}},
       "Door.Sys", true, Info(1, 2400, 44, "Al", 5)},
      {"blanks around numbers", ReadDoorSys, {{"Door.Sys", DoorSys("COM1:", "  2400  ", "\t3 x", "Al", " 5")}},
       "Door.Sys", true, Info(1, 2400, 3, "Al", 5)},
      // A file cut short is the board's mistake, never a call without time.
      {"a file cut short after ten lines", ReadDoorSys, {{"Door.Sys", Lines(tenLines)}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 11 is missing: the file ends before it"},
      {"a file cut short before its minutes", ReadDoorSys,
       {{"Door.Sys", Lines(Resized(DoorSysLines("COM1:", "2400", "3", "Al", "5"), 18))}},
       "Door.Sys", false, {}, "Door.Sys file \"Door.Sys\" line 19 is missing: the file ends before it (minutes left)"},
      {"a file of three lines", ReadDoorSys, {{"Door.Sys", "COM1:\r\n2400\r\n8\r\n"}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 4 is missing: the file ends before it (node number)"},
      {"cut inside a number", ReadDoorSys, {{"Door.Sys", "COM1:\r\n24"}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 3 is missing: the file ends before it"},
      {"an empty file", ReadDoorSys, {{"Door.Sys", ""}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 1 is missing: the file ends before it (COM port)"},
      {"Ctrl-Z ends the file", ReadDoorSys,
       {{"Door.Sys", Lines(tenLines) + "\x1a" + Lines(DoorSysLines("", "", "", "", "99"))}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 11 is missing: the file ends before it"},
      {"the nineteen lines alone", ReadDoorSys,
       {{"Door.Sys", Lines(Resized(DoorSysLines("COM1:", "2400", "3", "Al", "5"), 19))}},
       "Door.Sys", true, Info(1, 2400, 3, "Al", 5)},
      // Minutes: whatever figure a board writes for "unlimited" is a count.
      {"65535 minutes", ReadDoorSys, {{"Door.Sys", DoorSys("COM1:", "2400", "3", "Al", "65535")}}, "Door.Sys",
       true, Info(1, 2400, 3, "Al", 65535)},
      {"the largest longint of minutes", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM1:", "2400", "3", "Al", "2147483647")}}, "Door.Sys", true,
       Info(1, 2400, 3, "Al", 2147483647)},
      {"more minutes than a longint holds", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM1:", "2400", "3", "Al", "99999999999")}}, "Door.Sys", true,
       Info(1, 2400, 3, "Al", 2147483647)},
      {"an empty line where a number belongs is skipped", ReadDoorSys, {{"Door.Sys", Lines(emptyBeforeNode)}},
       "Door.Sys", true, Info(1, 2400, 7, "Shifted", 45)},
      {"a name longer than 255 characters", ReadDoorSys, {{"Door.Sys", Lines(longName)}}, "Door.Sys", true,
       Info(1, 2400, 3, std::string(255, 'L'), 45)},
      {"LF line ends of a Unix board", ReadDoorSys, {{"Door.Sys", lfOnly}}, "Door.Sys", true,
       Info(2, 9600, 4, "Lf Only", 30)},
      {"mixed line ends", ReadDoorSys, {{"Door.Sys", mixed}}, "Door.Sys", true, Info(1, 2400, 3, "John Doe", 45)},
      {"COM0:STDIO is a caller on the standard streams", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM0:STDIO", "38400", "5", "Al", "5")}}, "Door.Sys", true,
       Info(1, 38400, 5, "Al", 5, "stdio")},
      {"COM0:SOCKET<n> is a caller on a socket", ReadDoorSys,
       {{"Door.Sys", DoorSys("com0:socket12  ", "38400", "5", "Al", "5")}}, "Door.Sys", true,
       Info(1, 38400, 5, "Al", 5, "socket:12")},
      {"COM0: with something it cannot read is no silent local run", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM0:SOCKET", "0", "5", "Al", "5")}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 1 names no line this door knows: \"COM0:SOCKET\" "
       "(COM0:STDIO, COM0:SOCKET<n> or COM<n>:)"},
      {"a misspelt COM0:STDIO", ReadDoorSys, {{"Door.Sys", DoorSys("COM0:STDOI", "0", "5", "Al", "5")}},
       "Door.Sys", false, {}},
      {"a socket the platform cannot use", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM0:SOCKET99", "0", "5", "Al", "5")}}, "Door.Sys", false, {}},
      {"a word where the rate belongs", ReadDoorSys, {{"Door.Sys", DoorSys("COM1:", "FAST", "3", "Al", "5")}},
       "Door.Sys", false, {}},
      {"a word where the minutes belong", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM1:", "2400", "3", "Al", "lots")}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 19 (minutes left) is not a number: \"lots\""},
      {"a number with something glued on", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM1:", "2400", "3x", "Al", "5")}}, "Door.Sys", false, {}},
      {"a number too big for a longint", ReadDoorSys,
       {{"Door.Sys", DoorSys("COM1:", "99999999999", "3", "Al", "5")}}, "Door.Sys", false, {}},
      {"binary noise", ReadDoorSys, {{"Door.Sys", binary}}, "Door.Sys", false, {}},
      {"binary with an early Ctrl-Z reads as a short file", ReadDoorSys,
       {{"Door.Sys", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}, "Door.Sys", false, {},
       "Door.Sys file \"Door.Sys\" line 2 is missing: the file ends before it (baud rate)"},
      {"a missing file", ReadDoorSys, {}, "Door.Sys", false, {}, "Door.Sys file \"Door.Sys/Door.Sys\" not found"},
      {"a directory without the file", ReadDoorSys, {{"bbs/", ""}}, "bbs", false, {}},
      {"a directory where the file should be", ReadDoorSys, {{"bbs/Door.Sys/", ""}}, "bbs", false, {}},
  });
}

// The table's paths are all relative; this covers one that starts at the root. It also looks for
// the default name in a directory whose file is spelt in capitals.
TEST_F(DropFileTest, DoorSysUnderAnAbsolutePath) {
  std::filesystem::create_directories(dir_ / "abs");
  WriteFile((dir_ / "abs" / "DOOR.SYS").string(), DoorSys("COM1:", "2400", "3", "John Doe", "45"));
  EXPECT_TRUE(ReadDoorSys((dir_ / "abs").string()));
  EXPECT_EQ(DropInfo.UserName, "John Doe");
}

// A file that is there but cannot be read is not "not found": the sysop
// reads the system's error.
TEST_F(DropFileTest, AFileThatCannotBeOpenedGivesTheSystemsError) {
  // Root ignores permission bits, so the reads would succeed and the test would fail for no fault
  // of the readers. The skip also ends the test body here.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  // Both files have valid contents, so the permissions are the one thing that can make the reads
  // fail. They are taken away after the writing, which needs to open the files.
  WriteFile("Door.Sys", DoorSys("COM1:", "2400", "1", "Al", "30"));
  WriteFile("Door32.Sys", Door32("0", "0", "0", "Al", "30", "1"));
  ::chmod("Door.Sys", 0);
  ::chmod("Door32.Sys", 0);
  EXPECT_FALSE(ReadDoorSys("Door.Sys"));
  EXPECT_EQ(DropFileProblem(), "Door.Sys file \"Door.Sys\" cannot be opened: Permission denied");
  // The second failure must replace the first one's text: the message checked next has to name the
  // other file and format.
  EXPECT_FALSE(ReadDoor32Sys("Door32.Sys"));
  EXPECT_EQ(DropFileProblem(), "DOOR32.SYS file \"Door32.Sys\" cannot be opened: Permission denied");
}

// The rows fall into two groups: how the file is picked in a directory, and how its lines are
// read.
TEST_F(DropFileTest, DorInfo) {
  // The rate is the number before the first blank, so "2400 BAUD,N,8,1" gives 2400. A row below
  // writes "2400,N,8,1", where no blank ends the number, and expects failure.
  const std::string john = DorInfo("COM1", "2400 BAUD,N,8,1", "JOHN", "DOE", "45");
  const std::string mary = DorInfo("COM2", "9600 BAUD,N,8,1", "Mary", "Lee", "30");
  std::vector<std::string> twelve = DorInfoLines("COM1", "2400 BAUD,N,8,1", "JOHN", "DOE", "45");
  twelve.resize(12);
  RunCases({
      {"DorInfo.Def in the directory", ReadDorInfo, {{"bbs/DORINFO.DEF", john}}, "bbs", true,
       Info(1, 2400, 255, "JOHN DOE", 45)},
      {"DorInfo2.Def when there is no DorInfo.Def", ReadDorInfo, {{"bbs/dorinfo2.def", mary}}, "bbs/", true,
       Info(2, 9600, 255, "Mary Lee", 30)},
      {"DorInfo.Def before DorInfo2.Def", ReadDorInfo,
       {{"bbs/DorInfo.Def", john}, {"bbs/DorInfo2.Def", mary}}, "bbs", true,
       Info(1, 2400, 255, "JOHN DOE", 45)},
      {"a numbered file named by the path", ReadDorInfo, {{"DORINFO1.DEF", mary}}, "DORINFO1.DEF", true,
       Info(2, 9600, 255, "Mary Lee", 30)},
      {"COM0 is a local run", ReadDorInfo, {{"DorInfo.Def", DorInfo("COM0", "0 BAUD", "A", "B", "5")}},
       "DorInfo.Def", true, Info(0, 0, 255, "A B", 5)},
      {"the optional lines may be missing", ReadDorInfo, {{"DorInfo.Def", Lines(twelve)}}, "DorInfo.Def", true,
       Info(1, 2400, 255, "JOHN DOE", 45)},
      {"the rate without a blank after it", ReadDorInfo,
       {{"DorInfo.Def", DorInfo("COM1", "2400,N,8,1", "JOHN", "DOE", "45")}}, "DorInfo.Def", false, {}},
      {"a word where the minutes belong", ReadDorInfo,
       {{"DorInfo.Def", DorInfo("COM1", "2400 BAUD", "JOHN", "DOE", "many")}}, "DorInfo.Def", false, {}},
      // The node files boards write: node 1, a node's own number, Synchronet's
      // hexadecimal digit, ENiGMA's 0 for node 10; any case.
      {"DORINFO1.DEF in the directory", ReadDorInfo, {{"node1/DORINFO1.DEF", john}}, "node1", true,
       Info(1, 2400, 255, "JOHN DOE", 45)},
      {"dorinfo1.def in lower case", ReadDorInfo, {{"node1/dorinfo1.def", john}}, "node1/", true,
       Info(1, 2400, 255, "JOHN DOE", 45)},
      {"the file of node 7", ReadDorInfo, {{"node7/DORINFO7.DEF", mary}}, "node7", true,
       Info(2, 9600, 255, "Mary Lee", 30)},
      {"node 10 as a hexadecimal digit", ReadDorInfo, {{"node10/dorinfoa.def", mary}}, "node10", true,
       Info(2, 9600, 255, "Mary Lee", 30)},
      {"node 10 as 0", ReadDorInfo, {{"node10/DORINFO0.DEF", mary}}, "node10", true,
       Info(2, 9600, 255, "Mary Lee", 30)},
      {"DORINFO1.DEF before another node's file", ReadDorInfo,
       {{"bbs/DORINFO1.DEF", john}, {"bbs/DORINFO3.DEF", mary}}, "bbs", true, Info(1, 2400, 255, "JOHN DOE", 45)},
      {"the files of several nodes and none of node 1", ReadDorInfo,
       {{"bbs/DORINFO3.DEF", john}, {"bbs/dorinfo5.def", mary}}, "bbs", false, {},
       "DorInfo: \"bbs\" holds the files of several nodes (DORINFO3.DEF, dorinfo5.def): name the node's file in "
       "/DOR:"},
      {"a file cut short before its minutes", ReadDorInfo,
       {{"DorInfo.Def", Lines(Resized(twelve, 11))}}, "DorInfo.Def",
       false, {}, "DorInfo file \"DorInfo.Def\" line 12 is missing: the file ends before it (minutes left)"},
      {"65535 minutes", ReadDorInfo, {{"DorInfo.Def", DorInfo("COM1", "2400 BAUD", "A", "B", "65535")}},
       "DorInfo.Def", true, Info(1, 2400, 255, "A B", 65535)},
      {"neither file in the directory", ReadDorInfo, {{"bbs/", ""}, {"bbs/DORINFO.TXT", john}}, "bbs", false, {},
       "DorInfo: no DorInfo.Def, DorInfo2.Def or DORINFO<n>.DEF in \"bbs\""},
      {"a missing file", ReadDorInfo, {}, "DorInfo.Def", false, {}},
  });
}

TEST_F(DropFileTest, DorInfoNodeIs255EvenWhenTheReadFails) {
  // A value other than 255, so that the check below can pass only if the reader wrote Node itself.
  // This is the exception to the rule that a failed read leaves DropInfo alone; code that goes on
  // after a failure cannot count on the old node.
  DropInfo.Node = 7;
  EXPECT_FALSE(ReadDorInfo("nowhere"));
  EXPECT_EQ(DropInfo.Node, 255);
}

TEST_F(DropFileTest, ChainTxt) {
  RunCases({
      {"seconds with a fraction round to minutes", ReadChainTxt,
       {{"CHAIN.TXT", ChainTxt("John Doe", "1234.5", "14400", "1")}}, ".", true,
       Info(1, 19200, 255, "John Doe", 21)},
      {"a word for the rate of a local log-on", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("Sysop", "600", "KB", "0")}}, "Chain.Txt", true, Info(0, 0, 255, "Sysop", 10)},
      {"half a minute rounds away from zero", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "1230", "2400", "2")}}, "Chain.Txt", true, Info(2, 19200, 255, "A", 21)},
      {"less than half a minute rounds down", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "1229", "2400", "2")}}, "Chain.Txt", true, Info(2, 19200, 255, "A", 20)},
      {"an exponent", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "1.2E3", "2400", "2")}}, "Chain.Txt", true,
       Info(2, 19200, 255, "A", 20)},
      {"Pascal's own form of a real", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "3.5970000000E+03", "2400", "2")}}, "Chain.Txt", true,
       Info(2, 19200, 255, "A", 60)},
      {"more digits than a double holds", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "0.12500000000000000000001E+04", "2400", "2")}},
       "Chain.Txt", true, Info(2, 19200, 255, "A", 21)},
      {"a rate with blanks in front is a number", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "60", "  9600", "3")}}, "Chain.Txt", true, Info(3, 19200, 255, "A", 1)},
      {"a rate with something after it is not", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "60", "9600 BPS", "3")}}, "Chain.Txt", true, Info(3, 0, 255, "A", 1)},
      {"a decimal comma", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "1234,5", "2400", "1")}}, "Chain.Txt",
       false, {}},
      {"seconds beyond any longint of minutes", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "1E300", "2400", "1")}}, "Chain.Txt", true, Info(1, 19200, 255, "A", 2147483647)},
      {"seconds beyond any double", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "1E400", "2400", "1")}}, "Chain.Txt",
       true, Info(1, 19200, 255, "A", 2147483647)},
      {"seconds too small for any double", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "1E-400", "2400", "1")}},
       "Chain.Txt", true, Info(1, 19200, 255, "A", 0)},
      {"65535 minutes of seconds", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "3932100", "2400", "1")}},
       "Chain.Txt", true, Info(1, 19200, 255, "A", 65535)},
      {"the lines after the port may be missing", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "60", "2400", "1").substr(0, ChainTxt("A", "60", "2400", "1").find("\r\n22\r\n") + 2)}},
       "Chain.Txt", true, Info(1, 19200, 255, "A", 1)},
      {"a file cut short before the port", ReadChainTxt,
       {{"Chain.Txt", ChainTxt("A", "60", "2400", "1").substr(0, ChainTxt("A", "60", "2400", "1").find("1\r\n22\r\n"))}},
       "Chain.Txt", false, {}, "Chain.Txt file \"Chain.Txt\" line 21 is missing: the file ends before it (COM port)"},
      {"a word where the port belongs", ReadChainTxt, {{"Chain.Txt", ChainTxt("A", "60", "2400", "COM1")}},
       "Chain.Txt", false, {}},
      {"a missing file", ReadChainTxt, {}, "Chain.Txt", false, {}},
  });
}

TEST_F(DropFileTest, Door32Sys) {
  // Turns down handle 9, so the row with comm type 2 and handle 9 must fail although its text is
  // well formed.
  fake.refusedLines = {"socket:9"};
  std::vector<std::string> ten = Door32Lines("2", "7", "38400", "Jo", "30", "4");
  ten.resize(10);
  std::string mixed;
  int number = 0;
  for (const std::string& line : Door32Lines("2", "7", "38400", "Mixed", "30", "4"))
    mixed += line + (++number % 3 == 0 ? "\r\n" : number % 3 == 1 ? "\n" : "\r");
  // A twelfth line must be ignored, not taken as a sign of another format.
  std::vector<std::string> moreLines = Door32Lines("0", "0", "0", "More", "30", "4");
  moreLines.push_back("a line some board adds");
  std::string noLastEnd = Lines(Door32Lines("1", "2", "19200", "Cut", "30", "4"));
  // Takes off the final CR LF, two bytes, so the file ends on the "4" of the node. That line still
  // counts as present.
  noLastEnd.resize(noLastEnd.size() - 2);
  std::vector<std::string> noRealName = Door32Lines("0", "0", "0", "", "30", "4", "TheHandle");

  // The comm type decides what the handle means. Type 0 gives port 0; type 1 with handle 2 gives
  // port 2; type 2 with handle 7 gives port 1 and "socket:7", and with -1 port 1 and "stdio". So 0
  // is a usable socket but not a usable serial port, and serial 256 is past the 255 that Port can
  // hold. Node 258 wraps to 2. An empty handle line fails here, while Door.Sys skips an empty line
  // before a number.
  RunCases({
      // The comm types.
      {"a local log-on", ReadDoor32Sys, {{"DOOR32.SYS", Door32("0", "0", "0", "Sysop", "60", "1")}}, "DOOR32.SYS",
       true, Info(0, 0, 1, "Sysop", 60)},
      {"a serial port: the handle is the COM port", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("1", "2", "19200", "Jane Doe", "45", "3")}}, "DOOR32.SYS", true,
       Info(2, 19200, 3, "Jane Doe", 45)},
      {"a telnet caller on a socket", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("2", "7", "38400", "John Doe", "30", "12")}}, "DOOR32.SYS", true,
       Info(1, 38400, 12, "John Doe", 30, "socket:7")},
      {"socket 0", ReadDoor32Sys, {{"DOOR32.SYS", Door32("2", "0", "38400", "Al", "30", "12")}}, "DOOR32.SYS",
       true, Info(1, 38400, 12, "Al", 30, "socket:0")},
      {"a telnet caller without a handle is on the standard streams", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("2", "-1", "0", "Al", "30", "2")}}, "DOOR32.SYS", true,
       Info(1, 0, 2, "Al", 30, "stdio")},
      // Finding the file.
      {"the default name in a directory, in any case", ReadDoor32Sys,
       {{"node1/door32.sys", Door32("0", "0", "0", "Al", "5", "1")}}, "node1", true, Info(0, 0, 1, "Al", 5)},
      {"a directory with a trailing separator", ReadDoor32Sys,
       {{"node1/DOOR32.SYS", Door32("0", "0", "0", "Al", "5", "1")}}, "node1/", true, Info(0, 0, 1, "Al", 5)},
      {"a file under another name", ReadDoor32Sys, {{"drop7.txt", Door32("0", "0", "0", "Al", "5", "7")}},
       "drop7.txt", true, Info(0, 0, 7, "Al", 5)},
      // What real boards write.
      {"LF line ends", ReadDoor32Sys, {{"DOOR32.SYS", Lines(Door32Lines("2", "7", "38400", "Lf", "30", "4"), "\n")}},
       "DOOR32.SYS", true, Info(1, 38400, 4, "Lf", 30, "socket:7")},
      {"mixed line ends", ReadDoor32Sys, {{"DOOR32.SYS", mixed}}, "DOOR32.SYS", true,
       Info(1, 38400, 4, "Mixed", 30, "socket:7")},
      {"blanks around numbers", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("2 ", " 7\t", "38400  ", "Al", "30 ", "4 ")}}, "DOOR32.SYS", true,
       Info(1, 38400, 4, "Al", 30, "socket:7")},
      {"lines after the eleventh", ReadDoor32Sys, {{"DOOR32.SYS", Lines(moreLines)}}, "DOOR32.SYS", true,
       Info(0, 0, 4, "More", 30)},
      {"no line end after the last line", ReadDoor32Sys, {{"DOOR32.SYS", noLastEnd}}, "DOOR32.SYS", true,
       Info(2, 19200, 4, "Cut", 30)},
      {"the handle where the real name is blank", ReadDoor32Sys, {{"DOOR32.SYS", Lines(noRealName)}}, "DOOR32.SYS",
       true, Info(0, 0, 4, "TheHandle", 30)},
      {"a rate above any line's, and a wrapped node", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("0", "0", "115200", "Al", "30", "258")}}, "DOOR32.SYS", true,
       Info(0, 115200, 2, "Al", 30)},
      // Bad files.
      {"ten lines", ReadDoor32Sys, {{"DOOR32.SYS", Lines(ten)}}, "DOOR32.SYS", false, {},
       "DOOR32.SYS file \"DOOR32.SYS\" line 11 is missing: the file ends before it (all eleven lines are needed) "
       "(node number)"},
      {"65535 minutes", ReadDoor32Sys, {{"DOOR32.SYS", Door32("0", "0", "0", "Al", "65535", "1")}}, "DOOR32.SYS",
       true, Info(0, 0, 1, "Al", 65535)},
      {"more minutes than a longint holds", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("0", "0", "0", "Al", "99999999999", "1")}}, "DOOR32.SYS", true,
       Info(0, 0, 1, "Al", 2147483647)},
      {"an empty file", ReadDoor32Sys, {{"DOOR32.SYS", ""}}, "DOOR32.SYS", false, {}},
      {"an empty line where the handle belongs", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("2", "", "38400", "Al", "30", "4")}}, "DOOR32.SYS", false, {}},
      {"a comm type above 2", ReadDoor32Sys, {{"DOOR32.SYS", Door32("3", "7", "38400", "Al", "30", "4")}},
       "DOOR32.SYS", false, {},
       "DOOR32.SYS file \"DOOR32.SYS\" line 1: comm type 3 is not 0 (local), 1 (serial) or 2 (telnet)"},
      {"a negative comm type", ReadDoor32Sys, {{"DOOR32.SYS", Door32("-1", "7", "38400", "Al", "30", "4")}},
       "DOOR32.SYS", false, {}},
      {"a word for the comm type", ReadDoor32Sys, {{"DOOR32.SYS", Door32("telnet", "7", "0", "Al", "30", "4")}},
       "DOOR32.SYS", false, {}, "DOOR32.SYS file \"DOOR32.SYS\" line 1 (comm type) is not a number: \"telnet\""},
      {"a word for the minutes", ReadDoor32Sys, {{"DOOR32.SYS", Door32("0", "0", "0", "Al", "lots", "4")}},
       "DOOR32.SYS", false, {}},
      {"a handle that is not an open socket", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("2", "9", "38400", "Al", "30", "4")}}, "DOOR32.SYS", false, {}},
      {"a socket handle below -1", ReadDoor32Sys, {{"DOOR32.SYS", Door32("2", "-2", "38400", "Al", "30", "4")}},
       "DOOR32.SYS", false, {}},
      {"serial port 0", ReadDoor32Sys, {{"DOOR32.SYS", Door32("1", "0", "38400", "Al", "30", "4")}}, "DOOR32.SYS",
       false, {}},
      {"a serial handle too big for a port", ReadDoor32Sys,
       {{"DOOR32.SYS", Door32("1", "256", "38400", "Al", "30", "4")}}, "DOOR32.SYS", false, {},
       "DOOR32.SYS file \"DOOR32.SYS\" line 2: serial handle 256 is not a COM port from 1 to 255"},
      {"a missing file", ReadDoor32Sys, {}, "DOOR32.SYS", false, {}},
      {"a directory without the file", ReadDoor32Sys, {{"bbs/", ""}}, "bbs", false, {}},
  });
}

TEST_F(DropFileTest, ABoardMaySayItsSocketsCarryTelnet) {
  // Written with a capital T on purpose: the setting has to work whatever its case.
  fake.SetEnv("QUABBLER_DROP_SOCKET", "Telnet");
  WriteFile("DOOR32.SYS", Door32("2", "7", "38400", "Al", "30", "4"));
  // ASSERT, because the checks after a failed read would look at values it never set.
  ASSERT_TRUE(ReadDoor32Sys("DOOR32.SYS"));
  // The whole map is compared, so the socket must be announced once, for port 1, as telnet and not
  // as "socket:7" too.
  EXPECT_EQ(fake.lineOverrides, (std::map<int, std::string>{{1, "telnet:7"}}));
  // The setting applies to both formats that can name a socket. Here handle 8 comes from the text
  // after "COM0:SOCKET".
  WriteFile("Door.Sys", DoorSys("COM0:SOCKET8", "38400", "5", "Al", "5"));
  ASSERT_TRUE(ReadDoorSys("Door.Sys"));
  EXPECT_EQ(DropInfo.Line, "telnet:8");
  // Standard streams are what they are.
  WriteFile("DOOR32.SYS", Door32("2", "-1", "38400", "Al", "30", "4"));
  // The setting is still in force, yet handle -1 must give plain "stdio": it changes the socket
  // form alone.
  ASSERT_TRUE(ReadDoor32Sys("DOOR32.SYS"));
  EXPECT_EQ(DropInfo.Line, "stdio");
}

// Complements the row with "9600 BPS", which gives rate 0: blanks after the number are allowed,
// further text is not.
TEST_F(DropFileTest, ChainTxtRateWithTrailingBlanksIsANumber) {
  WriteFile("Chain.Txt", ChainTxt("A", "60", "9600  ", "3"));
  EXPECT_TRUE(ReadChainTxt("Chain.Txt"));
  // 19200 and not 9600, because the figure in the file is not carried over. A 0 here would mean
  // the trailing blanks had made the reader take the rate for a word.
  EXPECT_EQ(DropInfo.Baud, 19200);
}

}  // namespace
