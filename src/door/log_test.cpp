#include "door/log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "door/door_test_fixture.h"
#include "door/drop_file.h"
#include "door/output.h"
#include "door/status_line.h"

namespace {

// The fake clock's noon, as the wall clock reads it (the tick count's
// divisors would show 12:00:59).
const std::string kNoon = "07/04/1995   12:00:00";

class DoorLogTest : public DoorTest {
 protected:
  std::string Log() { return ReadFile("Quabbler.Log"); }
  // `count` characters of the local screen from row `row` on, as a long line
  // wraps onto the rows below (the test's directory can be long).
  std::string WrappedLocalText(int row, std::size_t count) const {
    std::string text;
    for (; text.size() < count; ++row) text += fake.ScreenRow(row);
    return text.substr(0, count);
  }
};

TEST_F(DoorLogTest, FirstEntryCreatesTheLog) {
  ASSERT_FALSE(std::filesystem::exists("Quabbler.Log"));
  DoorLog("hello");
  EXPECT_EQ(Log(),
            "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
            "07/04/1995   12:00:00\r\n"
            "hello\r\n");
  EXPECT_EQ(std::string(kLogSeparator).size(), 65u);
}

TEST_F(DoorLogTest, EntriesAreAppendedToTheLogWhateverItsCase) {
  WriteFile("QUABBLER.LOG", "old\r\n");
  DoorLog("one");
  DoorLog("two");
  const auto files = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  EXPECT_EQ(files, 1);  // no second log beside the old one
  EXPECT_EQ(ReadFile("QUABBLER.LOG"), "old\r\n" + LogEntry(kNoon, "one") + LogEntry(kNoon, "two"));
}

TEST_F(DoorLogTest, LongMessagesKeepTheirLineEnd) {
  DoorLog(std::string(254, 'a'));
  DoorLog(std::string(255, 'b'));
  DoorLog(std::string(300, 'c'));
  EXPECT_EQ(Log(), LogEntry(kNoon, std::string(253, 'a')) + LogEntry(kNoon, std::string(253, 'b')) +
                       LogEntry(kNoon, std::string(253, 'c')));
}

TEST_F(DoorLogTest, AMessageIsOneLineWhateverItCarries) {
  // A file's name from the network that would forge an entry of its own.
  DoorLog("League: Refused \"x\r\n" + std::string(kLogSeparator) + "\r\n01/01/2027   00:00:00\r\nUser Logon: EVIL\x9b" "2J\"");
  EXPECT_EQ(Log(), LogEntry(kNoon, "League: Refused \"x??" + std::string(kLogSeparator) +
                                       "??01/01/2027   00:00:00??User Logon: EVIL?2J\""));
}

TEST_F(DoorLogTest, ALogThatCannotBeCreatedCostsOnlyTheEntry) {
  DoorName = "missing/dir";
  DoorLog("lost");
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(DoorLogTest, EntriesOfSeveralNodesNeverMix) {
  constexpr int kNodes = 4;
  constexpr int kEntries = 60;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kEntries; ++i) DoorLog("node " + std::to_string(node) + " entry " + std::string(200, 'x'));
      _exit(0);
    }
  }
  for (int node = 0; node < kNodes; ++node) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = Log();
  std::size_t at = 0;
  int entries = 0;
  while (at < log.size()) {
    const std::string head = std::string(kLogSeparator) + "\r\n" + kNoon + "\r\nnode ";
    ASSERT_EQ(log.compare(at, head.size(), head), 0) << "entry " << entries;
    const std::size_t end = log.find("\r\n", at + head.size());
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.substr(end - 200, 200), std::string(200, 'x'));
    at = end + 2;
    ++entries;
  }
  EXPECT_EQ(entries, kNodes * kEntries);
}

TEST_F(DoorLogTest, FatalErrorInALocalRun) {
  fake.serial.carrier = false;  // nothing may be asked of the line either
  DoorWrite("some screen");
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Can't Find/Open Levels File"); }), 2);
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_TRUE(fake.serial.calls.empty());
  EXPECT_EQ(fake.beeps, 0);
  EXPECT_EQ(LocalText(1, 1, 35), "ERROR: Can't Find/Open Levels File ");
  EXPECT_EQ(LocalText(1, 2, 25), "Quabbler.exe ABORTING!!! ");
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Find/Open Levels File"));
}

TEST_F(DoorLogTest, FatalErrorWithACallerOnLine) {
  StartRemote();
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("User Out of Time!"); }), 2);
  EXPECT_EQ(fake.serial.sent, "\x1b[0m\x1b[2J\aERROR: User Out of Time!\r\nQuabbler.exe ABORTING!!!");
  EXPECT_EQ(fake.serial.calls, (std::vector<std::string>{"flush", "deinit"}));
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: User Out of Time!"));
}

// The shell saves the caller's record in the hook: it runs before anything
// is shown or logged, once, and a fatal error on its own way ends as it is.
TEST_F(DoorLogTest, TheFatalHookRunsFirstAndOnce) {
  static std::string seen;
  seen.clear();
  DoorFatalHook = [] {
    seen += "hook after [" + ReadFile("Quabbler.Log") + "];";
    DoorFatal("Can't Write User File");
  };
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Carrier Lost!"); }), 2);
  EXPECT_EQ(seen, "hook after [];");
  EXPECT_EQ(DoorFatalHook, nullptr);
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Write User File"));

  DoorFatalHook = [] { seen += "saved;"; };
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Carrier Lost!"); }), 2);
  EXPECT_EQ(seen, "hook after [];saved;");
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Carrier Lost!"); }), 2);
  EXPECT_EQ(seen, "hook after [];saved;") << "once";
}

TEST_F(DoorLogTest, StartupFatalShowsOnTheLocalScreenOnly) {
  ComPort = 2;
  ScreenSetWindow(1, 1, 80, 23);
  ScreenWrite("old text");
  EXPECT_EQ(ExitCodeOf([] { DoorStartupFatal("Can't Initalize Fossil Port"); }), 1);
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_EQ(fake.beeps, 1);
  EXPECT_EQ(fake.ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(LocalText(1, 2, 35), "ERROR: Can't Initalize Fossil Port ");
  EXPECT_EQ(LocalText(1, 3, 25), "Quabbler.exe Aborting!!! ");
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port"));
}

// The reason is the sysop's: it goes on the local screen between the
// message and the banner, and into the log as the entry after the error,
// while the caller's bytes stay as they were.
TEST_F(DoorLogTest, FatalReasonFollowsTheMessageLocallyAndInTheLog) {
  StartRemote();
  DropInfo.Node = 3;
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Can't Find/Open UserBase!", "/bbs/Quabbler.Usr: Permission denied"); }), 2);
  EXPECT_EQ(fake.serial.sent, "\x1b[0m\x1b[2J\aERROR: Can't Find/Open UserBase!\r\nQuabbler.exe ABORTING!!!");
  EXPECT_EQ(LocalText(1, 1, 32), "ERROR: Can't Find/Open UserBase!");
  EXPECT_EQ(LocalText(1, 2, 46), "/bbs/Quabbler.Usr: Permission denied (node 3) ");
  EXPECT_EQ(LocalText(1, 3, 25), "Quabbler.exe ABORTING!!! ");
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Find/Open UserBase!") +
                       LogEntry(kNoon, "/bbs/Quabbler.Usr: Permission denied (node 3)"));
}

TEST_F(DoorLogTest, StartupFatalReasonSitsBetweenTheMessageAndTheBanner) {
  EXPECT_EQ(ExitCodeOf([] { DoorStartupFatal("Can't Initalize Fossil Port", "/dev/ttyUSB0: Permission denied"); }), 1);
  EXPECT_EQ(LocalText(1, 2, 34), "ERROR: Can't Initalize Fossil Port");
  EXPECT_EQ(LocalText(1, 3, 41), "/dev/ttyUSB0: Permission denied (node 0) ");
  EXPECT_EQ(LocalText(1, 4, 24), "Quabbler.exe Aborting!!!");
  EXPECT_EQ(Log(), LogEntry(kNoon, "ERROR: Can't Initalize Fossil Port") +
                       LogEntry(kNoon, "/dev/ttyUSB0: Permission denied (node 0)"));
}

// A log that cannot be written is no reason to keep the sysop in the dark:
// the local screen names the log and why, after the banner.
TEST_F(DoorLogTest, AFatalErrorThatCannotBeLoggedSaysSoOnTheLocalScreen) {
  std::filesystem::create_directory("Quabbler.Log");  // in the way of the log
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Carrier Lost!"); }), 2);
  EXPECT_EQ(LocalText(1, 2, 24), "Quabbler.exe ABORTING!!!");
  const std::string line = "Not logged: " + (std::filesystem::current_path() / "Quabbler.Log").string() +
                           ": Is a directory (node 0)";
  EXPECT_EQ(WrappedLocalText(3, line.size()), line);
}

// Entries lost in an ordinary call are told once, after the exit, in front
// of what the ending shows.
TEST_F(DoorLogTest, EntriesThatCannotBeLoggedAreToldOnceAfterTheExit) {
  std::filesystem::create_directory("Quabbler.Log");
  DoorLog("User Logon: ANN  Node: 0");
  DoorLog("Log Out   : ANN  Node: 0");
  fake.keptAfterExit.clear();
  EXPECT_EQ(ExitCodeOf([] { DoorEndProgram(ExitNormal); }), 0);
  const std::string line = "Not logged: " + (std::filesystem::current_path() / "Quabbler.Log").string() +
                           ": Is a directory (node 0)";
  ASSERT_FALSE(fake.keptAfterExit.empty());
  EXPECT_EQ(fake.keptAfterExit.front(), line);
  EXPECT_EQ(std::count(fake.keptAfterExit.begin(), fake.keptAfterExit.end(), line), 1);
}

// A FIFO in the log's place is never waited on, and is named for what it is.
TEST_F(DoorLogTest, AFifoInTheLogsPlaceIsNamedNotWaitedOn) {
  ASSERT_EQ(::mkfifo("Quabbler.Log", 0666), 0);
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("Carrier Lost!"); }), 2);
  const std::string line = "Not logged: " + (std::filesystem::current_path() / "Quabbler.Log").string() +
                           ": is not a regular file (node 0)";
  EXPECT_EQ(WrappedLocalText(3, line.size()), line);
}

TEST_F(DoorLogTest, SeveralEntriesGoInOneAppend) {
  std::string problem = "untouched";
  EXPECT_TRUE(DoorLogEntries({"one", "two"}, &problem));
  EXPECT_EQ(problem, "untouched");
  EXPECT_EQ(Log(), LogEntry(kNoon, "one") + LogEntry(kNoon, "two"));
  DoorName = "missing/dir";
  EXPECT_FALSE(DoorLogEntries({"lost"}, &problem));
  EXPECT_EQ(problem, (std::filesystem::current_path() / "missing/dir.Log").string() + ": No such file or directory");
}

// The level the call ended in is logged once, just before the error.
TEST_F(DoorLogTest, TheCallEndingHookRunsOnceBeforeTheErrorEntry) {
  int runs = 0;
  SetCallEndingHook([&runs] {
    ++runs;
    DoorLog("level entry");
  });
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("User Out of Time!"); }), 2);
  EXPECT_EQ(ExitCodeOf([] { DoorFatal("User Out of Time!"); }), 2);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Log(), LogEntry(kNoon, "level entry") + LogEntry(kNoon, "ERROR: User Out of Time!") +
                       LogEntry(kNoon, "ERROR: User Out of Time!"));
}

TEST_F(DoorLogTest, DoorExitShowsTheBannerReleasesThePortAndLogsOut) {
  StartRemote();
  CallerName = "JOHN DOE";
  DropInfo.Node = 3;
  DoorExit();  // returns: the program entry ends with code 0
  EXPECT_EQ(fake.serial.sent, "\r\nQuabbler ver 1.11\r\nReturning you to your regularly scheduled BBS...\r\n");
  EXPECT_EQ(fake.serial.calls, (std::vector<std::string>{"flush", "deinit"}));
  EXPECT_EQ(Log(), LogEntry(kNoon, "Log Out   : JOHN DOE  Node: 3"));
  EXPECT_EQ(ExitCodeOf([] { DoorEndProgram(ExitNormal); }), 0);
}

// The local screen goes with the exit: what each ending shows in the window
// is kept, line by line, for the operator to read afterwards (the status
// line and the screen before the ending are not).
TEST_F(DoorLogTest, EndingsKeepTheirMessageForTheOperator) {
  struct Case {
    const char* name;
    bool remote;
    std::function<void()> end;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"fatal error", true, [] { DoorFatal("User Out of Time!"); },
       {"ERROR: User Out of Time!", "Quabbler.exe ABORTING!!!"}},
      {"fatal error, line dropped", false, [] { DoorFatal("Carrier Lost!"); },
       {"ERROR: Carrier Lost!", "Quabbler.exe ABORTING!!!"}},
      {"start-up fatal", false, [] { DoorStartupFatal("Can't Initalize Fossil Port"); },
       {"ERROR: Can't Initalize Fossil Port", "Quabbler.exe Aborting!!!"}},
      {"normal end", true, [] {
         DoorClearScreen();
         DoorExit();
         DoorEndProgram(ExitNormal);
       },
       {"Quabbler ver 1.11", "Returning you to your regularly scheduled BBS..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSerialState();
    ComPort = 0;
    if (c.remote) StartRemote();
    fake.keptAfterExit.clear();
    ScreenSetWindow(1, 1, 80, 23);
    DoorWrite("\x1b[1;1Hthe game's screen\x1b[10;1Hmore of it");
    DrawStatusLine();
    ExitCodeOf(c.end);
    EXPECT_EQ(fake.keptAfterExit, c.kept);
  }
}

TEST_F(DoorLogTest, CtrlBreakShowsACaretC) {
  InstallBreakHandler();
  ASSERT_TRUE(fake.breakHandler);
  ScreenWrite("abc");
  fake.breakHandler();
  EXPECT_EQ(LocalText(1, 1, 6), "abc^C ");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 2);
  EXPECT_FALSE(std::filesystem::exists("Quabbler.Log"));
}

}  // namespace
