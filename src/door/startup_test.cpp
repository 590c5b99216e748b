/*
 * Runs DoorStartup against a fake platform and compares what it leaves behind: the global door
 * state, the local screen, the calls made to the serial port, and the log file. A test lays down
 * arguments, environment variables and drop files first, then starts the door; runs that must end
 * the program go through ExitCodeOf, which yields 3 for the usage screen and 1 for a port or line
 * that fails. The door state is global, so a test that starts the door for several table cases
 * resets it between them. The log file outlives a reset and grows from run to run, so tests that
 * compare it whole after each case delete it first.
 */
#include "door/startup.h"

#include <map>

#include "door/door_test_fixture.h"
#include "door/drop_file.h"
#include "door/status_line.h"
#include "util/clock.h"

namespace {

// The stamp of a log entry as long as a test has not advanced the fake clock; after an advance the
// time has to come from TimeText().
const std::string kNoon = "07/04/1995   12:00:00";

std::string DoorSys(const std::string& port, const std::string& node, const std::string& name,
                    const std::string& minutes) {
  std::string text = port + "\r\n19200\r\n8\r\n" + node + "\r\nY\r\nY\r\nY\r\nY\r\nTown\r\n" + name + "\r\n";
  for (int line = 11; line <= 18; ++line) text += "x\r\n";
  return text + minutes + "\r\n";
}

class DoorStartupTest : public DoorTest {
 protected:
  void Arguments(std::vector<std::string> arguments) { fake.arguments = std::move(arguments); }
  // The whole log, so comparing it for equality also proves that nothing else was written.
  std::string Log() { return ReadFile("Quabbler.Log"); }
  // `name` in the test's directory, as a reason line names it.
  static std::string InHere(const std::string& name) { return (std::filesystem::current_path() / name).string(); }
  // Minutes between now and the end time.
  int MinutesGranted() {
    // Works on a copy, so DoorEndTime stays as startup set it. The difference is a time of day: a
    // limit of 1439 from noon ends at 11:59 the next day and still comes out as 23 * 60 + 59 =
    // 1439. Seconds are dropped.
    DateTime left = DoorEndTime;
    SubtractTimeOfDay(left, DoorNow());
    return left.Hour * 60 + left.Minute;
  }
};

TEST_F(DoorStartupTest, LocalRunFromTheCommandLine) {
  Arguments({"/PORT:0", "/F:john", "/L:doe"});
  // Moves the time off its starting point, so that LastKeyTick matching TickCount() shows startup
  // set it, and the log stamp below can no longer be kNoon.
  fake.Advance(3000);
  DoorStartup();
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(CallerName, "JOHN DOE");
  EXPECT_EQ(DoorTimeLimit, 15);
  // Neither /Baud: nor a drop file gave a rate, so startup leaves DoorBaud at the value it had.
  EXPECT_EQ(DoorBaud, 0);
  EXPECT_EQ(LastKeyTick, TickCount());
  EXPECT_EQ(MinutesGranted(), 15);
  // Column 14 of row 25 holds the node number for a caller on a port, and "Local" when the port is
  // 0.
  EXPECT_EQ(LocalText(14, 25, 5), "Local");
  EXPECT_EQ(LocalText(41, 24, 8), "JOHN DOE");
  // The window ends at row 23, which keeps scrolling text off the status line in rows 24 and 25.
  EXPECT_EQ(ScreenGetWindow().bottom, 23);
  // Port 0 goes through ComOpen as well, yet must not reach the serial device at all.
  EXPECT_TRUE(fake.serial.calls.empty());
  EXPECT_EQ(Log(), LogEntry("07/04/1995   " + TimeText(), "User Logon: JOHN DOE  Node: 0"));
  EXPECT_TRUE(fake.breakHandler);  // Ctrl-Break is handled from here on
}

TEST_F(DoorStartupTest, ExactLogOnEntry) {
  Arguments({"/PORT:0", "/F:john", "/L:doe"});
  DoorStartup();
  // Spelled out byte by byte instead of through LogEntry, so a change of the entry's layout shows
  // here even if the helper changed along with it.
  EXPECT_EQ(Log(),
            "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
            "07/04/1995   12:00:00\r\n"
            "User Logon: JOHN DOE  Node: 0\r\n");
}

TEST_F(DoorStartupTest, PortAndRateFromTheCommandLine) {
  // Lower case works for option names too. The rate is above kHighestBaud, so it is cut from 57600
  // to 38400 before the port is opened. With neither /F: nor /L: the joined name is a single
  // blank, which startup replaces by "Annon. User".
  Arguments({"/port:2", "/baud:57600"});
  DoorStartup();
  EXPECT_EQ(ComPort, 2);
  EXPECT_EQ(DoorBaud, 38400);
  EXPECT_EQ(CallerName, "Annon. User");
  EXPECT_EQ(fake.serial.initializedPort, 2);
  EXPECT_EQ(fake.serial.rate, 38400);
}

TEST_F(DoorStartupTest, NamesAndOptionsFromTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string caller;
    int port;
    int32_t minutes;
  };
  // First and last name are joined with one blank even when one is missing, hence "CHER " and "
  // PRINCE". An option absent from the command line is looked up in the environment with "C_"
  // before its name. "/Min:lots" is no number and leaves the default of 15. 65536 is 0x10000,
  // whose low word is 0, so it means a local run.
  const Case cases[] = {
      {{"/F:Mary Ann", "/L:lee", "/PORT:1"}, {}, "MARY ANN LEE", 1, 15},
      {{"/F:\"mary ann\"", "/L:lee", "/PORT:1"}, {}, "MARY ANN LEE", 1, 15},
      {{"/PORT:0", "/F:cher"}, {}, "CHER ", 0, 15},
      {{"/PORT:0", "/L:prince"}, {}, " PRINCE", 0, 15},
      {{"/PORT:0", "/MIN:30"}, {}, "Annon. User", 0, 30},
      {{"/PORT:0", "/Min:lots"}, {}, "Annon. User", 0, 15},
      {{}, {{"C_PORT", "1"}}, "Annon. User", 1, 15},
      {{"/PORT:0"}, {{"C_F", "env"}, {"C_MIN", "20"}}, "ENV ", 0, 20},
      {{"/PORT:65536"}, {}, "Annon. User", 0, 15},  // only the low 16 bits count
  };
  // ComPort, CallerName and the rest would carry over from the case before. DoorName is set again
  // after the reset because DoorStartup needs it in place.
  for (const Case& c : cases) {
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    Arguments(c.arguments);
    fake.environment = c.environment;
    DoorStartup();
    EXPECT_EQ(CallerName, c.caller) << c.caller;
    EXPECT_EQ(ComPort, c.port) << c.caller;
    EXPECT_EQ(DoorTimeLimit, c.minutes) << c.caller;
  }
}

TEST_F(DoorStartupTest, UsageScreenWithoutUsableOptions) {
  // With no arguments there is no "Port", which startup reads as -1 and takes as the sign to look
  // for a drop file; none is named, so the usage screen ends the run.
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  const std::vector<std::string> expected = {
      "INVALID PARAMETERS!",
      " Usage :   QUABBLER /PORT:<n> [/Baud:xxxx] /F:<1stName> /L:<lastname>",
      "    or :   QUABBLER /DROP:<d:\\path\\to\\drop\\file\\[Door.Sys]>",
      "    or :   QUABBLER /DOR:<d:\\path\\to\\rbbs\\drop\\file\\[DorInfo.Def]>",
      "    or :   QUABBLER /CHAIN:<d:\\path\\to\\chain\\file\\[Chain.Txt]>",
      "    or :   QUABBLER /DOOR32:<d:\\path\\to\\drop\\file\\[Door32.Sys]>",
      "The \"/Port:\" number is the COMx port (1 based), 0 = local only.",
      "The \"/Baud:\" parameter is optional. \"/F:\" & \"/L:\" are the users name.",
      "\"/Drop:\" is for Door.Sys drop files. Some other drop formats are supported.",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string row = fake.ScreenRow(static_cast<int>(i) + 1);
    // The full 80 columns are compared, padded with blanks, so anything left over to the right of
    // a usage line would fail the test.
    EXPECT_EQ(row, expected[i] + std::string(80 - expected[i].size(), ' ')) << i;
  }
  // The reason follows the usage lines on a line of its own.
  const std::string reason = "no /PORT: and no drop file (/DROP:, /DOR:, /CHAIN:, /DOOR32:) (node 0)";
  EXPECT_EQ(fake.ScreenRow(11), reason + std::string(80 - reason.size(), ' '));
  // The reason line ends with its own line break, which puts the cursor on the row below it.
  EXPECT_EQ(ScreenWhereY(), 12);
  EXPECT_EQ(fake.beeps, 1);
  // The usage screen is for the local side only; nothing goes out on a line.
  EXPECT_EQ(fake.serial.sent, "");
  // The three missing words still contribute their two separating blanks after "Params: ", which
  // makes three blanks at the end.
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params:   ") + LogEntry(kNoon, reason));
  // The usage screen stays readable after the exit, its reason line too.
  std::vector<std::string> kept(expected.begin(), expected.end());
  kept.push_back(reason);
  EXPECT_EQ(fake.keptAfterExit, kept);
}

TEST_F(DoorStartupTest, UsageLogNamesTheFirstThreeParameters) {
  // "1X" is not a number, so startup turns to the drop files, notes the bad port first and then
  // finds no drop option to try. The fourth word, /Min:5, is beyond the three that the log names.
  Arguments({"/PORT:1X", "/F:a", "/L:b", "/Min:5"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /PORT:1X /F:a /L:b") +
                       LogEntry(kNoon, "/PORT:1X is not a number (node 0)"));
}

TEST_F(DoorStartupTest, UsageLogKeepsNoControlBytesOfTheParameters) {
  // Only the escape and bell bytes go; the printable rest of the sequence, "[2J", stays in the
  // log.
  Arguments({"/PORT:x", "/F:\x1b[2J\a", "/L:b"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /PORT:x /F:[2J /L:b") +
                       LogEntry(kNoon, "/PORT:x is not a number (node 0)"));
}

TEST_F(DoorStartupTest, UsageWhenTheDropFileCannotBeRead) {
  WriteFile("Door.Sys", DoorSys("COM1:", "1", "Al", "many"));
  Arguments({"/DROP:Door.Sys"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  // The usage screen's entry, then what was wrong.
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /DROP:Door.Sys  ") +
                       LogEntry(kNoon, "/DROP:Door.Sys: Door.Sys file \"Door.Sys\" line 19 (minutes left) is not a "
                                       "number: \"many\" (node 0)"));
}

// Each option that was given and could not be used is named, in the order
// they were tried, with what the system or the file said.
TEST_F(DoorStartupTest, UsageReasonNamesEveryOptionThatFailed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  std::filesystem::create_directory("empty");
  WriteFile("Chain.Txt", "too\r\nshort\r\n");
  // In the second case two problems are joined with "; ", the port first because it is noted
  // before any drop file is tried. "empty" and "empty/" both name a directory to search. A
  // caller's name without a port is not enough to start, and as no option failed, the last reason
  // says that none was given.
  const Case cases[] = {
      {{"/DROP:empty"}, "/DROP:empty: Door.Sys file \"empty/Door.Sys\" not found"},
      {{"/PORT:abc", "/DOR:empty/"},
       "/PORT:abc is not a number; /DOR:empty/: DorInfo: no DorInfo.Def, DorInfo2.Def or DORINFO<n>.DEF in \"empty/\""},
      {{"/DOOR32:Chain.Txt"}, "/DOOR32:Chain.Txt: DOOR32.SYS file \"Chain.Txt\" line 1 (comm type) is not a number: \"too\""},
      {{"/F:a", "/L:b"}, "no /PORT: and no drop file (/DROP:, /DOR:, /CHAIN:, /DOOR32:)"},
  };
  for (const Case& c : cases) {
    ResetDoorLayer();
    DoorName = "Quabbler";
    Arguments(c.arguments);
    EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3) << c.reason;
    // The reason is still there after the exit, because only the next DoorStartup clears it. It
    // lacks the "(node n)" ending, which ReasonLine adds later for the screen and the log.
    EXPECT_EQ(UsageReason(), c.reason);
  }
}

TEST_F(DoorStartupTest, DoorSysStartShowsItsNode) {
  std::filesystem::create_directory("bbs");
  WriteFile("bbs/DOOR.SYS", DoorSys("COM1:", "3", "John Doe", "60"));
  // A directory, a directory with its slash, and a file name in another case than the one on disk
  // must all lead to the same file.
  for (const std::string path : {"bbs", "bbs/", "bbs/door.sys"}) {
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    // Each pass compares the log with a single entry, so the entry of the pass before has to go.
    std::filesystem::remove("Quabbler.Log");
    Arguments({"/DROP:" + path, "/MIN:30"});
    DoorStartup();
    EXPECT_EQ(ComPort, 1) << path;
    EXPECT_EQ(DoorBaud, 19200) << path;
    // A drop file's name keeps its case; only names from /F: and /L: are put in capitals.
    EXPECT_EQ(CallerName, "John Doe") << path;
    EXPECT_EQ(DoorTimeLimit, 30) << path;  // the option wins over the file's 60
    EXPECT_EQ(LocalText(14, 25, 2), "3 ") << path;
    EXPECT_EQ(Log(), LogEntry(kNoon, "User Logon: John Doe  Node: 3")) << path;
  }
}

TEST_F(DoorStartupTest, ALaterDropOptionStandsInForAFailedOne) {
  WriteFile("DorInfo.Def",
            "BBS\r\nS\r\nO\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nJane\r\nRoe\r\nTown\r\n1\r\n30\r\n25\r\n");
  // The failed /DROP: is noted, but the note is never shown once /DOR: succeeds. /F: has no effect
  // here, as ApplyDropInfo overwrites CallerName.
  Arguments({"/DROP:missing", "/DOR:.", "/F:ignored"});
  DoorStartup();
  EXPECT_EQ(CallerName, "Jane Roe");
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(DoorTimeLimit, 25);
  EXPECT_EQ(LocalText(14, 25, 5), "Local");
  // The file gives no node, and the log shows 255 for it.
  EXPECT_EQ(Log(), LogEntry(kNoon, "User Logon: Jane Roe  Node: 255"));
}

TEST_F(DoorStartupTest, ChainTxtStart) {
  std::string chain = "1\r\nalias\r\nCarl Chain\r\n";
  for (int line = 4; line <= 15; ++line) chain += "0\r\n";
  chain += "1234.5\r\n0\r\n0\r\n0\r\n14400\r\n2\r\n";
  WriteFile("chain.txt", chain);
  Arguments({"/CHAIN:.", "/Baud:2400"});
  DoorStartup();
  EXPECT_EQ(CallerName, "Carl Chain");
  EXPECT_EQ(ComPort, 2);
  // The option wins over the file's 14400, because /Baud: is looked at after the drop file has
  // been applied.
  EXPECT_EQ(DoorBaud, 2400);
  EXPECT_EQ(DoorTimeLimit, 21);
  EXPECT_EQ(LocalText(14, 25, 3), "255");
}

std::string Door32Sys(const std::string& commType, const std::string& handle, const std::string& node) {
  return commType + "\r\n" + handle + "\r\n38400\r\nSome BBS\r\n1\r\nDee Thirtytwo\r\nDee\r\n100\r\n" +
         "50\r\n1\r\n" + node + "\r\n";
}

TEST_F(DoorStartupTest, Door32SysStartOnASocket) {
  WriteFile("door32.sys", Door32Sys("2", "5", "7"));
  Arguments({"/DOOR32:."});
  DoorStartup();
  EXPECT_EQ(CallerName, "Dee Thirtytwo");
  // A socket has no COM number of its own; the caller is given COM1, and the line override ties
  // that port to the socket.
  EXPECT_EQ(ComPort, 1);
  EXPECT_EQ(DoorBaud, 38400);
  EXPECT_EQ(DoorTimeLimit, 50);
  // The platform was told what COM1 is before the port was opened.
  EXPECT_EQ(fake.lineOverrides, (std::map<int, std::string>{{1, "socket:5"}}));
  EXPECT_EQ(fake.serial.initializedPort, 1);
  EXPECT_EQ(LocalText(14, 25, 2), "7 ");
  EXPECT_EQ(Log(), LogEntry(kNoon, "User Logon: Dee Thirtytwo  Node: 7"));
}

TEST_F(DoorStartupTest, Door32SysFromTheEnvironmentAfterTheOtherDropFiles) {
  WriteFile("Door32.Sys", Door32Sys("0", "0", "2"));
  fake.environment = {{"C_DOOR32", "."}};
  // /DROP: and /CHAIN: both fail first, so this also shows that an option from the environment is
  // tried in the same order as one from the command line.
  Arguments({"/DROP:missing", "/CHAIN:missing"});
  DoorStartup();
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(CallerName, "Dee Thirtytwo");
  EXPECT_EQ(LocalText(14, 25, 5), "Local");
  EXPECT_TRUE(fake.serial.calls.empty());
  EXPECT_EQ(Log(), LogEntry(kNoon, "User Logon: Dee Thirtytwo  Node: 2"));
}

TEST_F(DoorStartupTest, Door32SysIsTriedLast) {
  WriteFile("Door32.Sys", Door32Sys("0", "0", "2"));
  WriteFile("Door.Sys", DoorSys("COM2:", "4", "Dora", "20"));
  // /DOOR32: comes first on the command line, but the order of kDropOptions decides, not the order
  // of the arguments. The two files differ in name and port, so it is plain which one was read.
  Arguments({"/DOOR32:.", "/DROP:."});
  DoorStartup();
  EXPECT_EQ(CallerName, "Dora");
  EXPECT_EQ(ComPort, 2);
}

TEST_F(DoorStartupTest, Door32SysWithASocketThatIsNotThereShowsTheUsage) {
  WriteFile("Door32.Sys", Door32Sys("2", "9", "2"));
  fake.refusedLines = {"socket:9"};
  Arguments({"/DOOR32:Door32.Sys"});
  // The refusal happens while the drop file is being read, so it counts as an unusable option and
  // ends with code 3. The same refusal for /Line: comes later and ends with code 1.
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  EXPECT_TRUE(fake.lineOverrides.empty());
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /DOOR32:Door32.Sys  ") +
                       LogEntry(kNoon, "/DOOR32:Door32.Sys: DOOR32.SYS file \"Door32.Sys\" line 2 names the line "
                                       "\"socket:9\", which cannot be used here (not an open socket, or no standard "
                                       "streams) (node 0)"));
}

TEST_F(DoorStartupTest, TheLineOptionNamesTheCallersLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::map<int, std::string> overrides;
  };
  // The value runs to the end of the argument, so colons inside it survive. An empty /LINE: counts
  // as not given and leaves the platform's own choice of line alone.
  const Case cases[] = {
      {{"/PORT:2", "/LINE:tcp:127.0.0.1:2323"}, {}, {{2, "tcp:127.0.0.1:2323"}}},
      {{"/PORT:1"}, {{"C_LINE", "stdio"}}, {{1, "stdio"}}},
      {{"/PORT:0", "/LINE:stdio"}, {}, {}},  // a local run has no line
      {{"/PORT:1", "/LINE:"}, {}, {}},
  };
  for (const Case& c : cases) {
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    // The fake keeps what earlier cases claimed, and the cases that expect no override would
    // otherwise find those.
    fake.lineOverrides.clear();
    Arguments(c.arguments);
    fake.environment = c.environment;
    DoorStartup();
    EXPECT_EQ(fake.lineOverrides, c.overrides) << c.arguments[0];
  }
}

TEST_F(DoorStartupTest, TheLineOptionWinsOverTheDropFiles) {
  WriteFile("door32.sys", Door32Sys("2", "5", "7"));
  Arguments({"/DOOR32:.", "/LINE:telnet:5"});
  DoorStartup();
  // Both claims are for COM1: the drop file's "socket:5" is made first, then the option's replaces
  // it. The order matters, as the later claim wins.
  EXPECT_EQ(fake.lineOverrides, (std::map<int, std::string>{{1, "telnet:5"}}));
}

TEST_F(DoorStartupTest, ALineThatCannotBeUsedEndsWithCodeOne) {
  fake.refusedLines = {"socket:99"};
  Arguments({"/PORT:1", "/LINE:socket:99"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 1);
  // The line is claimed before the port is opened, so a refused line ends the run without a single
  // serial call.
  EXPECT_TRUE(fake.serial.calls.empty());
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") +
                       LogEntry(kNoon, "/LINE:\"socket:99\" cannot be used (a line it cannot understand, or a socket "
                                       "that is not open) (node 0)"));
}

TEST_F(DoorStartupTest, PortThatCannotBeOpenedEndsWithCodeOne) {
  // The fake gives no reason for the failure here, so the text falls back to "COM1 cannot be
  // opened".
  fake.serial.initializeSucceeds = false;
  Arguments({"/PORT:1", "/F:a", "/L:b"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 1);
  EXPECT_EQ(LocalText(1, 2, 34), "ERROR: Can't Initalize Fossil Port");
  EXPECT_EQ(LocalText(1, 3, 35), "COM1 cannot be opened (node 0)     ");
  // Startup draws the status line before it opens the port, and the error message must not wipe it
  // away.
  EXPECT_EQ(LocalText(35, 24, 5), "User:");  // the status line stays
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") +
                       LogEntry(kNoon, "COM1 cannot be opened (node 0)"));
}

// The device's own words come up: which line, and what the system said.
TEST_F(DoorStartupTest, PortFailureNamesTheDeviceTheErrorAndTheNode) {
  // The drop file was read in full before the port failed, so the reason line carries the node
  // from the file, 3.
  WriteFile("Door.Sys", DoorSys("COM1:", "3", "John Doe", "60"));
  fake.serial.initializeSucceeds = false;
  fake.serial.initializeProblem = "/dev/ttyUSB0: Permission denied";
  Arguments({"/DROP:Door.Sys"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 1);
  EXPECT_EQ(LocalText(1, 3, 41), "/dev/ttyUSB0: Permission denied (node 3) ");
  EXPECT_EQ(LocalText(1, 4, 24), "Quabbler.exe Aborting!!!");
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") +
                       LogEntry(kNoon, "/dev/ttyUSB0: Permission denied (node 3)"));
}

TEST_F(DoorStartupTest, APortThatCannotBeOpenedLogsWhy) {
  fake.serial.initializeSucceeds = false;
  fake.serial.initializeProblem = "COM1 has no line: QUABBLER_COM1 is not set";
  Arguments({"/PORT:1", "/F:a", "/L:b"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 1);
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") +
                       LogEntry(kNoon, "COM1 has no line: QUABBLER_COM1 is not set (node 0)"));
  // The operator reads the reason too, under the message.
  EXPECT_EQ(fake.keptAfterExit,
            (std::vector<std::string>{"ERROR: Can't Initalize Fossil Port",
                                      "COM1 has no line: QUABBLER_COM1 is not set (node 0)", "Quabbler.exe Aborting!!!"}));
}

// A network call refused before its first byte: the screen and the exit
// code as for any port, the log as the refusal's tally says.
TEST_F(DoorStartupTest, ARefusedCallIsLoggedAsItsTallySays) {
  const std::string reason = "QUABBLER_COM1=\"telnet:0\": the call from 127.0.0.1 refused: 2 calls from 127.0.0.1 already";
  struct Case {
    platform::RefusalNote note;
    std::string log;
  };
  // With logged false the log gets nothing at all. With tallies, each becomes an entry of its own
  // after the reason, without the node ending. The escape byte in the last tally must be gone from
  // the log, since these texts are stripped as well.
  const Case cases[] = {
      {{false, {}}, ""},
      {{true, {}}, LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") + LogEntry(kNoon, reason + " (node 0)")},
      {{true, {"and 998 more refused from 127.0.0.1 since 11:58:03", "and 4 more refused from other\x1b addresses since 11:59:00"}},
       LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") + LogEntry(kNoon, reason + " (node 0)") +
           LogEntry(kNoon, "and 998 more refused from 127.0.0.1 since 11:58:03") +
           LogEntry(kNoon, "and 4 more refused from other addresses since 11:59:00")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("Quabbler.Log");
    fake.serial.initializeSucceeds = false;
    fake.serial.initializeProblem = reason;
    fake.serial.initializeRefusal = c.note;
    Arguments({"/PORT:1", "/F:a", "/L:b"});
    EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 1);
    EXPECT_EQ(LocalText(1, 2, 34), "ERROR: Can't Initalize Fossil Port");
    // A refusal that is not logged may leave no log file behind, so reading it is tried only when
    // it exists.
    EXPECT_EQ(std::filesystem::exists("Quabbler.Log") ? Log() : std::string(), c.log) << c.note.tallies.size();
  }
}

TEST_F(DoorStartupTest, ANormalRunLogsExactlyTwoEntries) {
  Arguments({"/PORT:0", "/F:john", "/L:doe"});
  DoorStartup();
  DoorExit();
  EXPECT_EQ(Log(), LogEntry(kNoon, "User Logon: JOHN DOE  Node: 0") +
                       LogEntry(kNoon, "Log Out   : JOHN DOE  Node: 0"));
}

TEST_F(DoorStartupTest, DropInfoIsCopiedIntoTheDoorState) {
  DropInfo.Port = 4;
  DropInfo.Baud = 9600;
  DropInfo.UserName = "mixed Case";
  DropInfo.MinutesLeft = 42;
  // Copies the fields as they stand. Cleaning the name and capping the minutes are DoorStartup's
  // work after this call.
  ApplyDropInfo();
  EXPECT_EQ(ComPort, 4);
  EXPECT_EQ(DoorBaud, 9600);
  EXPECT_EQ(CallerName, "mixed Case");
  EXPECT_EQ(DoorTimeLimit, 42);
}

// --- Names and time figures as boards write them ---------------------------

TEST_F(DoorStartupTest, NamesAreKeptCleanInCodePage437) {
  struct Case {
    std::string what;
    std::string dropName;  // Door.Sys line 10
    std::string expected;
  };
  // In code page 437, 0x81 is u with diaeresis, 0x89 e with diaeresis and 0x90 capital E with
  // acute. A character without a glyph there becomes one "?" however many bytes it took. The byte
  // 0xC3 before a blank does not start a valid sequence, so it stays. The last literal is split in
  // two because "\xaf" would otherwise take the "B" as another hex digit.
  const Case cases[] = {
      {"a plain name", "Jane Doe", "Jane Doe"},
      {"screen clearing and a bell", "Jane\x1b[2J\a Doe", "Jane[2J Doe"},
      {"every control byte and DEL", "J\x01\x09\x0c\x7fo\x1f", "Jo"},
      {"UTF-8 letters", "J\xc3\xbcrgen M\xc3\xbcller", "J\x81rgen M\x81ller"},
      {"UTF-8 without a code page 437 glyph", "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", "Zo\x89 ? ?"},
      {"UTF-8 with control bytes", "\x1b\xc3\x89mile", "\x90mile"},
      {"code page 437 letters stay", "J\x81rgen \x94", "J\x81rgen \x94"},
      {"bytes that are not UTF-8 stay", "\xc3 \xa9", "\xc3 \xa9"},
      {"an overlong form is not UTF-8", "A\xc0\xaf" "B", "A\xc0\xaf" "B"},
  };
  for (const Case& c : cases) {
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    WriteFile("Door.Sys", DoorSys("COM0:", "2", c.dropName, "30"));
    Arguments({"/DROP:Door.Sys"});
    DoorStartup();
    EXPECT_EQ(CallerName, c.expected) << c.what;
  }
  // The log is not deleted between the cases, so this searches the entries of all of them.
  EXPECT_EQ(Log().find('\x1b'), std::string::npos);
  EXPECT_EQ(Log().find('\a'), std::string::npos);
}

TEST_F(DoorStartupTest, CommandLineNamesAreCleanedToo) {
  // Capitals are made before the name is cleaned, while the letter is still two UTF-8 bytes that
  // upper-casing leaves alone. It therefore ends up as the small 0x81 among capital letters.
  Arguments({"/PORT:0", "/F:j\xc3\xbcrgen\x1b[5m", "/L:\ax"});
  DoorStartup();
  EXPECT_EQ(CallerName, "J\x81RGEN[5M X");
}

TEST_F(DoorStartupTest, ANameWithNothingLeftIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  WriteFile("Door.Sys", DoorSys("COM1:", "2", "\x1b\a\x7f", "30"));
  WriteFile("Blank.Sys", DoorSys("COM1:", "2", "   ", "30"));
  // In the last case the joined name is an escape byte and a blank, not the single blank that
  // stands for "no name given". So it does not turn into "Annon. User" but is found empty after
  // cleaning, and refused.
  const Case cases[] = {
      {{"/DROP:Door.Sys"}, "No caller name in the drop file \"Door.Sys\" (nothing but blanks and control characters)"},
      {{"/DROP:Blank.Sys"}, "No caller name in the drop file \"Blank.Sys\" (nothing but blanks and control characters)"},
      {{"/PORT:0", "/F:\x1b"}, "No caller name in /F: and /L: (nothing but blanks and control characters)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("Quabbler.Log");
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    Arguments(c.arguments);
    EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3) << c.reason;
    EXPECT_EQ(fake.ScreenRow(1).substr(0, 19), "INVALID PARAMETERS!") << c.reason;
    const std::string log = Log();
    // The usage screen's entry, then the reason line.
    EXPECT_EQ(log.find("ERROR: Invalid Params: "), LogEntry(kNoon, "").size() - 2) << c.reason;
    // The reason has to start a line of its own. The node number is left out of the search because
    // it differs between the cases.
    EXPECT_NE(log.find("\r\n" + c.reason + " (node "), std::string::npos) << c.reason;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << c.reason;
    EXPECT_EQ(fake.serial.sent, "") << c.reason;
  }
}

TEST_F(DoorStartupTest, AnyTimeFigureIsAsMuchAsADayHolds) {
  struct Case {
    std::string dropMinutes;
    std::vector<std::string> extra;
    int32_t limit;
  };
  // 99999999999 is beyond 32 bits: it is first held at the largest longint and then capped to
  // 1439. Negative figures become 0. "lots" is no number, so the file's 30 stands.
  const Case cases[] = {
      {"65535", {}, 1439},
      {"32767", {}, 1439},
      {"2147483647", {}, 1439},
      {"99999999999", {}, 1439},
      {"1439", {}, 1439},
      {"60", {}, 60},
      {"-5", {}, 0},
      {"30", {"/Min:65535"}, 1439},
      {"30", {"/Min:99999999999"}, 1439},
      {"30", {"/Min:-1"}, 0},
      {"30", {"/Min:lots"}, 30},
  };
  for (const Case& c : cases) {
    ResetSerialState();
    ResetDoorLayer();
    DoorName = "Quabbler";
    WriteFile("Door.Sys", DoorSys("COM1:", "2", "Al", c.dropMinutes));
    std::vector<std::string> arguments = {"/DROP:Door.Sys"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    Arguments(arguments);
    DoorStartup();
    const std::string what = c.dropMinutes + (c.extra.empty() ? "" : " " + c.extra[0]);
    EXPECT_EQ(DoorTimeLimit, c.limit) << what;
    EXPECT_EQ(MinutesGranted(), c.limit) << what;
    // A limit of 0 leaves no time for a watch to find, so those cases stop at the figures.
    if (c.limit > 0) {
      // The call goes on: the first watch finds time left.
      fake.Advance(2000);
      DoorWatch();
    }
  }
}

TEST_F(DoorStartupTest, ACutShortDropFileIsTheUsageScreenWithItsReason) {
  std::string text = DoorSys("COM1:", "2", "Al", "30");
  text.resize(text.find("Al\r\n") + 4);  // ten lines
  WriteFile("Door.Sys", text);
  Arguments({"/DROP:Door.Sys"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  const std::string reason =
      "/DROP:Door.Sys: Door.Sys file \"Door.Sys\" line 11 is missing: the file ends before it (node 0)";
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /DROP:Door.Sys  ") + LogEntry(kNoon, reason));
  // The reason is 93 characters long and wraps: 80 fill row 11 and the other 13 stand at the start
  // of row 12.
  EXPECT_EQ(fake.ScreenRow(11) + fake.ScreenRow(12).substr(0, reason.size() - 80), reason);
  // The operator reads the reason too, under the usage screen: one line,
  // whole, though it takes two rows there.
  ASSERT_GE(fake.keptAfterExit.size(), 3u);
  EXPECT_EQ(fake.keptAfterExit[0], "INVALID PARAMETERS!");
  EXPECT_EQ(fake.keptAfterExit.back(), reason);
}

TEST_F(DoorStartupTest, EveryDropOptionTriedInVainIsLogged) {
  std::filesystem::create_directory("empty");
  Arguments({"/DROP:empty", "/DOR:empty"});
  EXPECT_EQ(ExitCodeOf([] { DoorStartup(); }), 3);
  // Two words and an empty third leave one blank at the end of the first entry. The node reads 255
  // once /DOR: has been tried, even though no file was found; in the tests where only /DROP: fails
  // it reads 0.
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Invalid Params: /DROP:empty /DOR:empty ") +
                       LogEntry(kNoon, "/DROP:empty: Door.Sys file \"empty/Door.Sys\" not found; /DOR:empty: DorInfo: "
                                       "no DorInfo.Def, DorInfo2.Def or DORINFO<n>.DEF in \"empty\" (node 255)"));
}

}  // namespace
