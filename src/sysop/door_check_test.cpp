/*
 * Tests the directory check on real files in a temporary directory. The fixture writes a directory
 * in good order before each test; a test then damages it and reads the report from
 * CheckDoorDirectory, the output and exit code of RunSysop, or both. Since the good directory
 * gives no problem, whatever is reported comes from the damage. The tests that loop over a table
 * of cases write the good directory anew for each row, so no damage carries over to the next.
 */
#include "sysop/door_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "shell/file_bytes_for_tests.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "sysop/sysop.h"
#include "util/test_directory.h"

namespace {

using file_bytes::TableOf;

std::string Bytes(const UserRecordData& record) { return file_bytes::RecordBytes(record); }

// A positive total comes with one completed level, so that a scoring record does not claim to have
// finished none; 0 and -5 get no level.
UserRecordData Caller(const std::string& name, int32_t total) {
  UserRecordData record;
  record.Name = name;
  record.TotalScore = total;
  record.LevelsCompleted = total > 0 ? 1 : 0;
  return record;
}

std::string TableBytes(std::initializer_list<TopTenEntry> entries) { return file_bytes::TableBytes(TableOf(entries)); }

class DoorCheck : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    // The base class must set up first, because WriteGoodDirectory empties whatever directory is
    // current.
    InTemporaryDirectory::SetUp();
    WriteGoodDirectory();
  }

  // A door directory in good order, in place of whatever the directory holds.
  static void WriteGoodDirectory() {
    // Deletes everything in the current directory, subdirectories included, so this may only run
    // inside the fixture's temporary directory.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    // Names and totals here match the top ten on the next line, 900 before 40. A case that changes
    // one side alone creates a disagreement between the two files, which is then the problem
    // reported.
    WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900)) + Bytes(Caller("Bob", 40)));
    WriteBytes(kTopTenName, TableBytes({{"Ann", 900}, {"Bob", 40}}));
    WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\n\r\n2.Trick 1 2\r\n");
    // The screen check looks only for presence, so any contents will do, and an empty QW18.Txt is
    // enough.
    for (int n = 1; n <= 18; ++n) WriteBytes("QW" + std::to_string(n) + ".Ans", "screen");
    WriteBytes("QW18.Txt", "");
  }
};

// A FIFO or a directory in a file's place is named for what it is, and the
// check never waits on it.
TEST_F(DoorCheck, AFifoOrADirectoryInAFilesPlaceIsNamed) {
  const struct {
    std::string file;
    bool fifo;
    std::string what;
  } cases[] = {
      {kUserBaseName, true, "is not a regular file: the door cannot use it"},
      {kTopTenName, false, "is a directory: the door cannot use it"},
      {"Quabbler.Lvs", true, "is not a regular file: the door cannot use it"},
      {"Quabbler.Lvs", false, "is a directory: the door cannot use it"},
  };
  for (const auto& c : cases) {
    // The row before left a FIFO or a directory in a file's place; starting again clears it.
    WriteGoodDirectory();
    // The good file has to go first, because mkfifo and mkdir both fail on a name that exists.
    std::filesystem::remove(c.file);
    ASSERT_EQ(c.fifo ? ::mkfifo(c.file.c_str(), 0666) : ::mkdir(c.file.c_str(), 0777), 0);
    const sysop::CheckReport report = sysop::CheckDoorDirectory();
    // Exactly one problem: a user base that cannot be read must not also bring a complaint that
    // the top ten's callers have no record.
    ASSERT_EQ(report.problems.size(), 1u) << c.file;
    EXPECT_EQ(report.problems[0].file, c.file);
    EXPECT_EQ(report.problems[0].what, c.what) << c.file;
  }
}

TEST_F(DoorCheck, ADirectoryInGoodOrderHasNoProblem) {
  const sysop::CheckReport report = sysop::CheckDoorDirectory();
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(report.problems.empty()) << report.problems.front().file << ": " << report.problems.front().what;
  std::ostringstream out, err;
  EXPECT_EQ(sysop::RunSysop({"check"}, out, err), 0);
  // The file has three lines but two levels; the blank one is not counted.
  EXPECT_NE(out.str().find("Quabbler.Lvs: 2 level(s)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("All is well.\n"), std::string::npos);
}

// One broken file of each kind: the problem's file, line and words, and the
// words of its fix.
TEST_F(DoorCheck, EachBrokenFileIsNamedWithItsLineAndAFix) {
  // File and line must match exactly, while `what` and `fix` are pieces looked for in longer
  // texts. The numbers in them follow from the bytes written: two records of 138 bytes and the
  // three letters "cut" make 279, and the fix cuts the file back to 276.
  const struct {
    const char* broken;
    std::function<void()> breakIt;
    std::string file;
    int line;
    std::string what;
    std::string fix;
  } cases[] = {
      // The records of the top ten's two callers stay as they are, so that
      // the table agrees with them.
      {"a record cut short",
       [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900)) + Bytes(Caller("Bob", 40)) + "cut"); },
       "Quabbler.Usr", 0, "279 bytes is not a whole number of 138-byte records: the last 3 bytes",
       "truncate -s 276 Quabbler.Usr"},
      {"an impossible score",
       [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900)) + Bytes(Caller("Bob", 40)) + Bytes(Caller("Cy", -5))); },
       "Quabbler.Usr", 3, "record 3 (\"Cy\") holds total score -5", "quabbler-sysop reset \"Cy\""},
      {"a name twice",
       [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900)) + Bytes(Caller("Bob", 40)) + Bytes(Caller("Ann", 1))); },
       "Quabbler.Usr", 3, "a second record of \"Ann\" (the first is record 1)", "delete \"Ann\""},
      // The table held against the records.
      {"a top-ten entry with no record", [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900))); }, "TopTen.Scr", 2,
       "place 2 (\"Bob\", 40) has no record in Quabbler.Usr", "quabbler-sysop delete \"Bob\""},
      {"a top-ten entry above its record's total",
       [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 10)) + Bytes(Caller("Bob", 40))); }, "TopTen.Scr", 1,
       "place 1 (\"Ann\", 900) is more than the record holds (10)", "quabbler-sysop merge \"Ann\""},
      {"a top-ten entry below its record's total",
       [] { WriteBytes(kUserBaseName, Bytes(Caller("Ann", 900)) + Bytes(Caller("Bob", 45))); }, "TopTen.Scr", 2,
       "place 2 (\"Bob\", 40) is less than the record holds (45)", "next log-on posts it"},
      {"a top ten the door did not write",
       [] {
         std::string bytes = TableBytes({{"Ann", 900}, {"Bob", 40}});
         // A table of 690 bytes has ten places of 69 bytes each, so byte 69 opens place 2. It
         // holds the length of the name, and 100 is over the limit of 64.
         bytes[69] = 100;  // Bob's name: 100 characters
         WriteBytes(kTopTenName, bytes);
       },
       "TopTen.Scr", 2, "place 2: a name of 100 characters (at most 64): not a top ten the door wrote",
       "quabbler-sysop topten --reset"},
      {"a short top ten", [] { WriteBytes(kTopTenName, TableBytes({{"Ann", 900}}).substr(0, 680)); }, "TopTen.Scr", 0,
       "680 bytes, not 690", "quabbler-sysop topten --reset"},
      {"a top ten out of order", [] { WriteBytes(kTopTenName, TableBytes({{"Bob", 40}, {"Ann", 900}})); }, "TopTen.Scr", 2,
       "place 2 (900) stands above the score before it (40): out of order", "topten --reset"},
      {"a top ten with a name twice", [] { WriteBytes(kTopTenName, TableBytes({{"Ann", 900}, {"Ann", 40}})); },
       "TopTen.Scr", 2, "holds \"Ann\" a second time", "topten --reset"},
      {"a level line of two fields", [] { WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\n\r\n2.Trick 1\r\n"); },
       "Quabbler.Lvs", 3, "level 2: \"2.Trick 1\" has 2 field(s), not 3", "map-name required-progress awarded-progress"},
      {"a progress that is no number", [] { WriteBytes("Quabbler.Lvs", "1.Park zero 1\r\n"); }, "Quabbler.Lvs", 1,
       "\"zero\" is not a number", "map-name"},
      {"a map that does not exist", [] { WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\n9.Nowhere 1 2\r\n"); },
       "Quabbler.Lvs", 2, "level 2: the map \"9.Nowhere\" does not exist", "name a built-in group"},
      {"no levels file", [] { std::filesystem::remove("Quabbler.Lvs"); }, "Quabbler.Lvs", 0,
       "missing: the door cannot start without it", "share/quabbler"},
      {"a levels file of blank lines", [] { WriteBytes("Quabbler.Lvs", "\r\n  \r\n"); }, "Quabbler.Lvs", 0,
       "holds no level", "map-name"},
      {"a sysop's map that is missing", [] { WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\ncellar.map 1 2\r\n"); },
       "cellar.map", 0, "level 2 (Quabbler.Lvs line 2): no such file in the door directory; the door skips the level",
       "put the map file in the door directory"},
      {"a sysop's map that breaks a rule",
       [] {
         WriteBytes("Quabbler.Lvs", "cellar.map 0 1\r\n");
         WriteBytes("cellar.map", "image D1\ntitle Cellar\ngrid\n\n    @\n" + std::string(18, '\n') + "end\n");
       },
       "cellar.map", 1, "a sysop's map is a level of its own, with no place in the store", "maps/README.md"},
      {"a missing screen", [] { std::filesystem::remove("QW5.Ans"); }, "QW5.Ans", 0, "missing: callers see an error line",
       "share/quabbler"},
      {"a missing bulletin template", [] { std::filesystem::remove("QW18.Txt"); }, "QW18.Txt", 0,
       "the score bulletins are not rebuilt", "share/quabbler"},
  };
  for (const auto& c : cases) {
    WriteGoodDirectory();
    // Runs after the good directory is written, so each function needs to write or remove only the
    // file it breaks.
    c.breakIt();
    const sysop::CheckReport report = sysop::CheckDoorDirectory();
    // This must stop the test on failure, as front() below needs an entry. More than one problem
    // would mean that a single fault is reported twice.
    ASSERT_EQ(report.problems.size(), 1u) << c.broken;
    const sysop::Problem& problem = report.problems.front();
    EXPECT_EQ(problem.file, c.file) << c.broken;
    EXPECT_EQ(problem.line, c.line) << c.broken;
    EXPECT_NE(problem.what.find(c.what), std::string::npos) << c.broken << ": " << problem.what;
    EXPECT_NE(problem.fix.find(c.fix), std::string::npos) << c.broken << ": " << problem.fix;
    std::ostringstream out, err;
    // The same broken directory is checked again through the command, to tie a problem in the
    // report to exit code 1.
    EXPECT_EQ(sysop::RunSysop({"check"}, out, err), 1) << c.broken;
  }
}

TEST_F(DoorCheck, ASysopsMapIsSearchedForItsGoal) {
  std::string grid;
  // Of the 20 rows, row 17 holds only an @ in its fifth column, row 20 is 80 equals signs, and the
  // other 18 are empty. The grid is well formed but offers no goal, so the search has to be what
  // finds the problem.
  for (int row = 1; row <= 20; ++row) grid += (row == 17 ? "    @" : row == 20 ? std::string(80, '=') : "") + std::string("\n");
  WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\ncellar.map 1 2\r\n");
  WriteBytes("cellar.map", "title The Goalless Cellar\ngrid\n" + grid + "end\n");
  const sysop::CheckReport report = sysop::CheckDoorDirectory();
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].file, "cellar.map");
  // Compared as a whole, so the wording is fixed here: the level's number comes first, then the
  // map's file.
  EXPECT_EQ(report.problems[0].what, "level 2 (cellar.map): the goal cannot be reached from the start");
}

TEST_F(DoorCheck, TheJsonReportHoldsEveryProblem) {
  std::filesystem::remove("QW5.Ans");
  // A second fault beside the missing screen, since this test is about several problems in one
  // report.
  WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\n9.X 0 1\r\n");
  std::ostringstream out, err;
  ASSERT_EQ(sysop::RunSysop({"check", "--json"}, out, err), 1);
  const std::string json = out.str();
  EXPECT_NE(json.find("\"ok\":false"), std::string::npos) << json;
  // The piece searched for also fixes the order of the keys, file, line, then problem, and that
  // the quotes around the map's name are escaped.
  EXPECT_NE(json.find("{\"file\":\"Quabbler.Lvs\",\"line\":2,\"problem\":\"level 2: the map \\\"9.X\\\" does not exist"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"file\":\"QW5.Ans\",\"line\":0,"), std::string::npos) << json;
}

TEST_F(DoorCheck, ADirectoryTheUserCannotWriteIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere; the end-to-end test runs the tool as another user";
  ::chmod(".", 0555);
  // The check runs while the mode is 0555, and the mode is put back before the first assertion. A
  // failing ASSERT leaves the test at once, and a directory still closed to writing could not be
  // emptied afterwards.
  const sysop::CheckReport report = sysop::CheckDoorDirectory();
  ::chmod(".", 0755);
  ASSERT_FALSE(report.problems.empty());
  // The writing test comes first in CheckDoorDirectory, so its problem is at the front whatever
  // other problems follow.
  EXPECT_EQ(report.problems.front().file, ".");
  EXPECT_NE(report.problems.front().what.find("the directory cannot be written: Permission denied"), std::string::npos);
}

}  // namespace
