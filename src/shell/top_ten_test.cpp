/*
 * Exercises the top-ten table from its bytes upward: the layout and the placing rule on tables in
 * memory, then the locked update of the file, the two screens, the judgement of foreign files and
 * the sysop's changes. The tests that touch files share a fixture that lays down a small level
 * table and a user base of one record, held in step with the global UserRecord. A post takes its
 * total from that user base and not from memory, so a test that wants a certain total must write
 * it there first. Results are judged by whole file contents, log messages and the exact output
 * sent to the caller.
 */
#include "shell/top_ten.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <vector>

#include "shell/file_bytes_for_tests.h"
#include "shell/shell_test_fixture.h"
#include "util/open_file.h"
#include "util/test_nodes.h"

namespace {

using file_bytes::TableBytes;
using file_bytes::TableOf;

// Reads the table back through the door's own reader. The check inside is an EXPECT because an
// ASSERT cannot stand in a function that returns a value; after a failed read the caller goes on
// with an empty table.
TopTenTable FileTable() {
  TopTenTable table;
  EXPECT_EQ(ReadTopTen(table), TopTenRead::Read);
  return table;
}

// Each test starts with three levels and the record of "Test Caller" both in memory and on disk.
// The order in SetUp matters: the name has to be set before the record is encoded, since saving
// and posting look the caller up by it.
class TopTenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The last number of a line is the progress the level awards: 5, 2 and 9. Level 2 awards less
    // than level 1 so that a test can see progress hold instead of falling.
    WriteBytes(kLevelsFileName, "1.1 0 5\r\n2.1 3 2\r\n3.1 5 9\r\n");
    LoadLevels();
    UserRecord.Name = "Test Caller";
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  }

  // The caller's total, in memory and in the user base, where a post reads it.
  static void SetTotal(int32_t total) {
    UserRecord.TotalScore = total;
    // Replaces the whole user base by this one record, so a test that wants another caller sets
    // UserRecord.Name before it calls this.
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  }

  // Decodes what is on disk, not what is in memory, so a test can tell a saved booking from one
  // that was only made in UserRecord. It holds only while the user base is a single record, which
  // the size check confirms.
  static UserRecordData SavedRecord() {
    const std::string bytes = ReadBytes(kUserBaseName);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(kUserRecordSize));
    return DecodeUserRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  }

  // The messages of the log's entries, one a line.
  static std::string LogMessages() {
    std::string messages;
    const std::string log = ReadBytes("Quabbler.Log");
    for (std::size_t at = 0; at < log.size();) {
      // Entries end in CR LF; a last line without one is left out, and the step of two below
      // passes over the pair.
      const std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) break;
      const std::string line = log.substr(at, end - at);
      // Drops the lines that start with "-=-=" and those with three spaces in a row, leaving the
      // message lines. A message that itself held three spaces in a row would be dropped too, so
      // expected texts must not contain them.
      if (!line.starts_with("-=-=") && line.find("   ") == std::string::npos) messages += line + "\n";
      at = end + 2;
    }
    return messages;
  }
};

// Entry n starts at 69 * (n - 1) and its score 65 bytes further, so Bob at place 3 has his name at
// 138 and his score at 203. The empty place between the two shows that a gap is written as zeros
// and that no entry moves up to fill it.
TEST(TopTenFormat, EntriesSitAtTheirOffsetsLittleEndian) {
  const TopTenTable table = TableOf({{"Ann", 0x01020304}, {"", 0}, {"Bob", -2}});
  const std::string bytes = TableBytes(table);
  ASSERT_EQ(bytes.size(), 690u);
  // The literal is split after \x03 because the A of "Ann" is a hex digit and would otherwise be
  // taken into the escape.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03" "Ann", 4));
  EXPECT_EQ(bytes.substr(65, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(bytes.substr(69, 69), std::string(69, '\0'));
  EXPECT_EQ(bytes.substr(138, 4), std::string("\x03" "Bob", 4));
  // -2 is 0xFFFFFFFE, so its lowest byte FE comes first. The encoder writes a negative score as it
  // stands; refusing one is left to the check of a file that is read.
  EXPECT_EQ(bytes.substr(203, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(DecodeTopTen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), table);
}

// Where a total lands, by the table it meets.
TEST(PlaceInTopTen, PlacesForEqualLowerAndHigherTotals) {
  // A full table with steps of 10, so that a total can be put between two places, level with one,
  // or just above the last.
  const TopTenTable ten = TableOf({{"P1", 100}, {"P2", 90}, {"P3", 80}, {"P4", 70}, {"P5", 60},
                                 {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}, {"P10", 10}});
  struct Case {
    const char* what;
    TopTenTable before;
    const char* name;
    int32_t total;
    bool changed;
    TopTenTable after;
  };
  // A total goes below all scores equal to or above it. P5 with 85 passes 80 and 70 but not 90, so
  // it takes place 3; its old 60 at place 5 goes, P3 and P4 move down one and P6 to P10 keep their
  // places. Empty places count as score 0, which is why 0 and -5 find no room even in an empty
  // table. The last case needs bytes 0x9A and 0x81 to fold together and shows that the new
  // spelling is the one kept.
  const Case cases[] = {
      {"a total of 0 never enters a table of scores 0 or more", TopTenTable{}, "Me", 0, false, TopTenTable{}},
      {"a first caller with 5 takes place 1", TopTenTable{}, "Me", 5, true, TableOf({{"Me", 5}})},
      {"equal to place 3 goes below it, at 4",
       TableOf({{"A", 30}, {"B", 20}, {"C", 10}, {"D", 5}}), "Me", 10, true,
       TableOf({{"A", 30}, {"B", 20}, {"C", 10}, {"Me", 10}, {"D", 5}})},
      {"a caller at 5 passing place 3 moves up to 3", ten, "P5", 85, true,
       TableOf({{"P1", 100}, {"P2", 90}, {"P5", 85}, {"P3", 80}, {"P4", 70},
              {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}, {"P10", 10}})},
      {"a caller equal to the old entry leaves it unchanged", ten, "P5", 60, false, ten},
      {"a caller standing higher than a lower total stays", ten, "P2", 55, false, ten},
      {"an eleventh caller below all ten stays out", ten, "Me", 10, false, ten},
      {"one above place 10 pushes the old place 10 out", ten, "Me", 11, true,
       TableOf({{"P1", 100}, {"P2", 90}, {"P3", 80}, {"P4", 70}, {"P5", 60},
              {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}, {"Me", 11}})},
      {"a new leader pushes everyone down", ten, "Me", 101, true,
       TableOf({{"Me", 101}, {"P1", 100}, {"P2", 90}, {"P3", 80}, {"P4", 70},
              {"P5", 60}, {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}})},
      {"the leader raising its own total stays first, once", ten, "P1", 150, true,
       TableOf({{"P1", 150}, {"P2", 90}, {"P3", 80}, {"P4", 70}, {"P5", 60},
              {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}, {"P10", 10}})},
      {"a caller at place 10 moving up to 2 shifts the rest down", ten, "P10", 95, true,
       TableOf({{"P1", 100}, {"P10", 95}, {"P2", 90}, {"P3", 80}, {"P4", 70},
              {"P5", 60}, {"P6", 50}, {"P7", 40}, {"P8", 30}, {"P9", 20}})},
      {"negative totals rank below empty entries", TopTenTable{}, "Me", -5, false, TopTenTable{}},
      {"a duplicate of the caller below the place is removed as well",
       TableOf({{"A", 30}, {"Me", 20}, {"Me", 10}}), "Me", 40, true, TableOf({{"Me", 40}, {"A", 30}})},
      {"the caller's entry in another case is the caller's own", ten, "p2", 55, false, ten},
      {"and is the one replaced", TableOf({{"A", 30}, {"M\x9ALLER", 20}, {"B", 10}}), "M\x81ller", 40, true,
       TableOf({{"M\x81ller", 40}, {"A", 30}, {"B", 10}})},
  };
  for (const Case& c : cases) {
    // Works on a copy because the table is changed in place; comparing it with `after` also proves
    // that a result of false left every entry as it was.
    TopTenTable table = c.before;
    EXPECT_EQ(PlaceInTopTen(table, c.name, c.total), c.changed) << c.what;
    EXPECT_EQ(table, c.after) << c.what;
  }
}

// An entry has room for 64 characters, and a length byte above 64 would make the door's own file
// fail its check at the next read, so the cut has to happen before the table is encoded.
TEST(PlaceInTopTen, TheNameIsCutTo64) {
  TopTenTable table;
  EXPECT_TRUE(PlaceInTopTen(table, std::string(70, 'N'), 1));
  EXPECT_EQ(table[0].Name, std::string(64, 'N'));
}

TEST_F(TopTenTest, CompletingALevelBooksItAndEntersTheTable) {
  UserRecord.CurrentLevel = 1;
  // The running total goes 40, 30, 45 over the three calls. Only the first and the last reach the
  // table: 30 is below the standing 40, and 45 replaces that entry instead of adding a second one
  // for the same caller.
  CompleteLevel(40);
  EXPECT_EQ(UserRecord.Progress, 5);
  EXPECT_EQ(UserRecord.LevelsCompleted, 1);
  EXPECT_EQ(UserRecord.CurrentLevel, 2);
  EXPECT_EQ(UserRecord.TotalScore, 40);
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 40}}));

  CompleteLevel(-10);  // level 2 awards 2, below the progress of 5
  EXPECT_EQ(UserRecord.Progress, 5);
  EXPECT_EQ(UserRecord.CurrentLevel, 3);
  EXPECT_EQ(UserRecord.TotalScore, 30);
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 40}})) << "a lower total leaves the higher entry";

  CompleteLevel(15);  // the last level: play starts over at level 1
  EXPECT_EQ(UserRecord.Progress, 9);
  EXPECT_EQ(UserRecord.LevelsCompleted, 3);
  EXPECT_EQ(UserRecord.CurrentLevel, 1);
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 45}}));
  EXPECT_FALSE(Exists(kTopTenTempName));
}

TEST_F(TopTenTest, ALevelOutsideTheTableAwardsNothingAndPlayGoesOnAtLevelOne) {
  // The fixture knows levels 1 to 3, so 40 has neither an award nor a next level. Progress starts
  // at 1 so that a stray award or a fall to zero would show.
  UserRecord.CurrentLevel = 40;
  UserRecord.Progress = 1;
  CompleteLevel(3);
  EXPECT_EQ(UserRecord.Progress, 1);
  EXPECT_EQ(UserRecord.CurrentLevel, 1);
}

// A total of 0 ties with the empty places and goes below them, out of the table. The file is
// written all the same because UpdateTopTen defaults to MissingTable::Made.
TEST_F(TopTenTest, AMissingTableIsCreatedWithTenEmptyEntriesEvenWhenTheTotalStaysOut) {
  UserRecord.TotalScore = 0;
  UpdateTopTen();
  EXPECT_EQ(ReadBytes(kTopTenName), std::string(690, '\0'));
}

// Whatever stands in the way of the table, the update ends nothing: it says
// false, the log names the file and the system's reason, the table keeps
// what it held, no temporary is left and no other node waits on the lock.
TEST_F(TopTenTest, ATableThatCannotBeUpdatedIsLoggedAndTheCallGoesOn) {
  const std::string keeper = TableBytes(TableOf({{"Keeper", 500}}));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* failure;
  };
  // Declared outside the cases so that the lock taken inside an arrange step outlives it and still
  // stands while the update runs.
  OpenFile holder;
  const Case cases[] = {
      {"a directory in the place of the table", [] { std::filesystem::create_directory(kTopTenName); },
       "can't read \"TopTen.Scr\": Is a directory"},
      {"a directory in the place of the temporary",
       [&] {
         WriteBytes(kTopTenName, keeper);
         std::filesystem::create_directory(kTopTenTempName);
       },
       "can't create \"TopTen.Tmp\": Is a directory"},
      {"a directory in the place of the lock file",
       [&] {
         WriteBytes(kTopTenName, keeper);
         std::filesystem::create_directory(kTopTenLockName);
       },
       "can't lock \"TopTen.Lck\": Is a directory"},
      {"a table another program holds exclusively (never emptied)",
       [&] {
         WriteBytes(kTopTenName, keeper);
         holder = OpenFile(::open(kTopTenName, O_RDONLY));
         // An flock belongs to the open file it was taken through, so this one shuts out the
         // update's own open of the table even within one process. The reason expected in the log
         // is the system's text for a lock that would block: the update gives up instead of
         // waiting for good.
         ASSERT_EQ(::flock(holder.Handle(), LOCK_EX), 0);
       },
       "can't read \"TopTen.Scr\": Resource temporarily unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left, directories included, and the log with it, so that the log
    // comparison below sees one message only.
    for (const char* name : {kTopTenName, kTopTenTempName, kTopTenLockName, "Quabbler.Log"}) {
      std::filesystem::remove_all(name);
    }
    c.arrange();
    // Stays empty when a directory stands in the table's place; the comparison after the update is
    // then skipped, unless a regular file has taken the directory's place, which would fail it.
    const std::string before = std::filesystem::is_regular_file(kTopTenName) ? ReadBytes(kTopTenName) : "";
    // 900 enters beside the keeper's 500, so the update has something to write and cannot return
    // early with nothing to change.
    SetTotal(900);
    EXPECT_FALSE(UpdateTopTen());
    // Ends the exclusive hold of the last case before the table is read back; in the other cases
    // the holder has no file open.
    holder.Close();
    EXPECT_EQ(LogMessages(), std::string("ERROR: Can't Update \"TopTen.Scr\": ") + c.failure +
                                 " (score 900 of Test Caller not posted)\n");
    if (std::filesystem::is_regular_file(kTopTenName)) {
      EXPECT_EQ(ReadBytes(kTopTenName), before);
    }
    // Asks for a regular file, not for mere existence, because one case puts a directory under
    // this very name. The lock file below is tested the same way for the same reason.
    EXPECT_FALSE(std::filesystem::is_regular_file(kTopTenTempName));
    if (std::filesystem::is_regular_file(kTopTenLockName)) {
      EXPECT_TRUE(LockFileIsFree(kTopTenLockName));
    }
    EXPECT_EQ(Sent(), "") << "the caller is told by the level run, not here";
  }
}

// The leftover must be overwritten, not appended to or respected: if an existing temporary stopped
// the update, one killed node would block all later ones. The full comparison of the table shows
// that none of the old text gets into it.
TEST_F(TopTenTest, ATemporaryLeftByACrashIsReplaced) {
  WriteBytes(kTopTenTempName, "half a table from a killed node");
  SetTotal(7);
  EXPECT_TRUE(UpdateTopTen());
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 7}}));
  EXPECT_FALSE(Exists(kTopTenTempName));
}

// A sysop shares one table between doors by linking it: every update goes
// through the link to its target, with the lock and the temporary beside
// the target, so that the doors wait for each other.
TEST_F(TopTenTest, ALinkedTableStaysALinkAndIsWrittenThroughIt) {
  std::filesystem::create_directory("shared");
  WriteBytes("shared/All.Scr", TableBytes(TableOf({{"Elsewhere", 50}})));
  // The target is relative to the link's own directory, here the door's directory, and the lock
  // and the temporary have to follow it into "shared".
  std::filesystem::create_symlink("shared/All.Scr", kTopTenName);
  SetTotal(60);
  EXPECT_TRUE(UpdateTopTen());
  // A rename onto "TopTen.Scr" itself would replace the link by a plain file and cut this door off
  // from the shared table, so the path has to be resolved before the rename.
  EXPECT_TRUE(std::filesystem::is_symlink(kTopTenName));
  EXPECT_EQ(std::filesystem::read_symlink(kTopTenName), "shared/All.Scr");
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 60}, {"Elsewhere", 50}}));
  EXPECT_TRUE(Exists("shared/TopTen.Lck"));
  EXPECT_FALSE(Exists(kTopTenLockName));
  EXPECT_FALSE(Exists("shared/TopTen.Tmp"));
  EXPECT_FALSE(Exists(kTopTenTempName));

  // A link whose table is not there yet makes it there.
  std::filesystem::remove("shared/All.Scr");
  // The link now dangles, which counts as a missing table: the post starts from ten empty places,
  // so "Elsewhere" is gone and the total of 60 stands alone.
  EXPECT_TRUE(UpdateTopTen());
  EXPECT_TRUE(std::filesystem::is_symlink(kTopTenName));
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 60}}));
}

TEST_F(TopTenTest, ACompletedLevelIsSavedEvenWhenTheTableCannotBeWritten) {
  // A directory under the temporary's name makes every write of the table fail while reading and
  // locking still work, so the failure comes as late as it can, after the record has been saved.
  std::filesystem::create_directory(kTopTenTempName);
  UserRecord.CurrentLevel = 1;
  EXPECT_FALSE(CompleteLevel(40));
  const UserRecordData saved = SavedRecord();
  EXPECT_EQ(saved.LevelsCompleted, 1);
  EXPECT_EQ(saved.CurrentLevel, 2);
  EXPECT_EQ(saved.TotalScore, 40);
  EXPECT_EQ(saved.Progress, 5);
  EXPECT_FALSE(Exists(kTopTenName));
}

// The record goes first: a call that ends between the two writes leaves a
// table that lacks the total, never one that credits a level the record
// lost. A record that cannot be saved ends the call before the table.
TEST_F(TopTenTest, TheRecordIsSavedBeforeTheTable) {
  // With an empty user base the save finds no record to write to and ends the call; the missing
  // table afterwards shows that the post had not run yet.
  WriteBytes(kUserBaseName, "");
  UserRecord.CurrentLevel = 1;
  ExpectFatal(sys, [] { CompleteLevel(40); }, "User \"Test Caller\" not found in userbase!");
  EXPECT_FALSE(Exists(kTopTenName));

  // A total that missed the table (its update failed or never ran) takes
  // its place at the next offer.
  const auto bytes = EncodeUserRecord(UserRecord);
  // The level was booked in memory before the save failed, so UserRecord already holds 40. Writing
  // it to the user base makes it the total that the next post reads.
  WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(UpdateTopTen());
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 40}}));
}

// A valid table cut at every length reads its whole entries, the missing
// bytes as zero, and an update writes back a whole table.
TEST_F(TopTenTest, ATableCutAtEveryLengthReadsWithMissingBytesAsZero) {
  const TopTenTable full = TableOf({{"A", 1000}, {"B", 900}, {"C", 800}, {"D", 700}, {"E", 600},
                                  {"F", 500}, {"G", 400}, {"H", 300}, {"I", 200}, {"J", 100}});
  const std::string bytes = TableBytes(full);
  // Runs from 0 to 690, both included. An empty file must read as a table, not as a missing one. A
  // cut inside a score drops its high bytes and so can only lower it: 900 is 84 03, and cut after
  // the first byte it reads 132, still below the 1000 above it, so the table stays in order and is
  // accepted.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    std::string cut = bytes.substr(0, length);
    WriteBytes(kTopTenName, cut);
    TopTenTable table;
    ASSERT_EQ(ReadTopTen(table), TopTenRead::Read) << length;
    cut.resize(690, '\0');
    EXPECT_EQ(table, DecodeTopTen(reinterpret_cast<const uint8_t*>(cut.data()), 690)) << length;
    for (int place = 0; place < 10; ++place) {
      // Place index p is whole once 69 * (p + 1) bytes are there: at a length of 138 the first two
      // entries must match the full table, while the third is not compared.
      if (length >= static_cast<std::size_t>(69 * (place + 1))) {
        EXPECT_EQ(table[place], full[place]) << length;
      }
    }
    // At most four entries score above 650, so it enters at every cut length and each round writes
    // the file anew.
    SetTotal(650);
    UpdateTopTen();
    EXPECT_EQ(ReadBytes(kTopTenName).size(), 690u) << length;
  }
}

TEST_F(TopTenTest, ALongerFileReadsItsFirst690Bytes) {
  const TopTenTable table = TableOf({{"A", 10}});
  WriteBytes(kTopTenName, TableBytes(table) + "trailing");
  EXPECT_EQ(FileTable(), table);
}

TEST_F(TopTenTest, TheTableShowsTenColouredLinesOnRowsTenToNineteen) {
  WriteScreens();
  WriteBytes(kTopTenName, TableBytes(TableOf({{"Ann", 1234}, {std::string(64, 'Z'), 7}})));
  // The key is queued before the call because ShowTopTen does not return until it has one.
  TypeKeys("x");
  ShowTopTen();
  std::string lines = "\x1b[10;1H\x1b[0;1m";
  for (int place = 1; place <= 10; ++place) {
    // Odd places have a red background and even ones green. A line is 2 + 1 + 11 + 1 + 64 = 79
    // columns, one short of an 80-column screen, so even a name of 64 characters does not wrap
    // before its CR LF.
    lines += place % 2 ? "\x1b[41m" : "\x1b[42m";
    const std::string name = place == 1 ? "Ann" : place == 2 ? std::string(64, 'Z') : "";
    const std::string score = place == 1 ? "       1234" : place == 2 ? "          7" : "          0";
    lines += (place == 10 ? "10" : " " + std::to_string(place)) + " " + score + " " + name +
             std::string(64 - name.size(), ' ') + "\r\n";
  }
  EXPECT_EQ(Sent(), "<QW5>" + lines + "<QW6>");
  EXPECT_GE(sys.elapsedMs, 1000u) << "the table stays until the key typed after a second";
  // A score below zero (which only a table the door did not write holds)
  // would show right-aligned with its sign, as the bulletins' lines do.
  EXPECT_EQ(TopTenEntryText({"Z", -7}), "         -7 Z" + std::string(63, ' ') + "\r\n");
}

TEST_F(TopTenTest, AnUnreadableTableShowsAsTenEmptyEntriesAndIsNotCreated) {
  WriteScreens();
  std::string empty = "\x1b[10;1H\x1b[0;1m";
  for (int place = 1; place <= 10; ++place) {
    empty += std::string(place % 2 ? "\x1b[41m" : "\x1b[42m") + (place == 10 ? "10" : " " + std::to_string(place)) +
             "           0 " + std::string(64, ' ') + "\r\n";
  }
  TypeKeys("x");
  ShowTopTen();
  EXPECT_FALSE(Exists(kTopTenName)) << "a missing table is not created for the display";
  EXPECT_EQ(Sent(), "<QW5>" + empty + "<QW6>");

  // A table another program holds exclusively cannot be opened either.
  const std::string bytes = TableBytes(TableOf({{"Keeper", 500}}));
  WriteBytes(kTopTenName, bytes);
  OpenFile holder(::open(kTopTenName, O_RDONLY));
  ASSERT_EQ(::flock(holder.Handle(), LOCK_EX), 0);
  // Marks where the second display begins, so that the comparison leaves out what the first one
  // sent.
  const std::size_t from = Sent().size();
  TypeKeys("x");
  ShowTopTen();
  holder.Close();
  EXPECT_EQ(Sent(from), "<QW5>" + empty + "<QW6>");
  EXPECT_EQ(ReadBytes(kTopTenName), bytes);
}

TEST_F(TopTenTest, PersonalStatisticsShowTheTotalsAverageAndTenKillCounts) {
  WriteScreens();
  UserRecord.TotalScore = 1000;
  UserRecord.LevelsCompleted = 3;
  // Fills all twenty counts although ten are shown; an expected text that ends after the tenth
  // proves that 11 to 20 stay off the screen. The tenth is then raised to 65535, the most a
  // uint16_t holds, to show that it fits its seven columns.
  for (int kind = 0; kind < 20; ++kind) UserRecord.KillCounts[kind] = static_cast<uint16_t>(kind + 1);
  UserRecord.KillCounts[9] = 65535;
  TypeKeys("x");
  ShowPersonalStats();
  // The average is 1000 / 3 cut to 333. The total is right-aligned in 9 columns, the levels in 5,
  // the average in 3 and each kill count in 7, on rows 10 to 19.
  std::string expected = "<QW7>\x1b[0;1m\x1b[10;32H     1000\x1b[12;36H    3\x1b[14;38H333";
  for (int kind = 1; kind <= 9; ++kind) expected += "\x1b[" + std::to_string(9 + kind) + ";62H      " + std::to_string(kind);
  expected += "\x1b[19;62H  65535<QW6>";
  EXPECT_EQ(Sent(), expected);
  EXPECT_GE(sys.elapsedMs, 1000u) << "the statistics stay until the key typed after a second";
}

// With no level completed the average must be 0 and not a division by zero. The ten-digit total is
// one digit wider than its field and is shown whole, not cut.
TEST_F(TopTenTest, PersonalStatisticsWithoutACompletedLevelAverageZero) {
  WriteScreens();
  UserRecord.TotalScore = 1234567890;
  UserRecord.LevelsCompleted = 0;
  TypeKeys("x");
  ShowPersonalStats();
  EXPECT_NE(Sent().find("\x1b[10;32H1234567890\x1b[12;36H    0\x1b[14;38H  0\x1b[10;62H"), std::string::npos);
}

// Two nodes completing levels on one table at the same moment, many times
// over: every entry arrives.
TEST_F(TopTenTest, TwoNodesUpdatingAtOnceLoseNoEntry) {
  constexpr int kRounds = 30;
  // Two nodes with five callers each make ten, exactly the places there are, so none of them is
  // rightly pushed out by another.
  constexpr int kPerNode = 5;
  // Each caller's total stands in the user base, where a post reads it.
  std::string users;
  for (int node = 0; node < 2; ++node) {
    for (int i = 0; i < kPerNode; ++i) {
      UserRecordData record;
      record.Name = "Node" + std::to_string(node) + " Caller" + std::to_string(i);
      // Adding the node's number keeps the totals apart (100 and 101, 200 and 201, up to 500 and
      // 501), so no two callers tie.
      record.TotalScore = 100 * (i + 1) + node;
      const auto bytes = EncodeUserRecord(record);
      users += std::string(bytes.begin(), bytes.end());
    }
  }
  WriteBytes(kUserBaseName, users);
  for (int round = 0; round < kRounds; ++round) {
    // Every round starts without a table, so the two nodes also meet at the moment it is first
    // made.
    std::filesystem::remove(kTopTenName);
    NodesAtOnce nodes(2, [](int node) {
      for (int i = 0; i < kPerNode; ++i) {
        UserRecord.Name = "Node" + std::to_string(node) + " Caller" + std::to_string(i);
        UserRecord.TotalScore = 100 * (i + 1) + node;
        UpdateTopTen();
      }
      return 0;
    });
    nodes.Release();
    ASSERT_EQ(nodes.Wait(), std::vector<int>(2, 0)) << "round " << round;
    std::set<std::string> names;
    for (const TopTenEntry& entry : FileTable()) names.insert(entry.Name);
    ASSERT_EQ(names.size(), 2u * kPerNode) << "round " << round;
  }
}

// A table the door did not write, by what gives it away; the door's own
// tables, whole or cut short, pass.
TEST(TopTenFault, TellsATableTheDoorDidNotWrite) {
  // Bob and Cy share a score of 40, so the accepted table also shows that equal scores are not out
  // of order.
  const std::string good = TableBytes(TableOf({{"Ann", 900}, {"Bob", 40}, {"Cy", 40}}));
  std::string random(100, '\0');
  // A fixed seed gives the same bytes in every run, which the expected text relies on: the first
  // byte is place 1's name length, 245.
  uint32_t seed = 20270105;
  for (char& byte : random) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }
  // Overwrites as many bytes as it is given, so the table keeps its 690 bytes and only the entry
  // at that offset changes.
  auto with = [&](std::size_t at, std::string bytes) {
    std::string table = good;
    table.replace(at, bytes.size(), bytes);
    return table;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int place;  // -1: trusted
    std::string fault;
  };
  // Offsets pick the field: 69 is the length byte of place 2 (0x41 is 65), 70 its first character,
  // 65 + 138 the score of place 3, 65 + 207 that of the empty place 4. Writing 0x29 over Cy's 40
  // makes 41, above Bob's 40. The cut to 71 bytes leaves place 2 a length of 3 with only "B" after
  // it; the zeros that fill the name do not count as control bytes there.
  const Case cases[] = {
      {"the door's table", good, -1, ""},
      {"an empty file", "", -1, ""},
      {"ten empty entries", std::string(690, '\0'), -1, ""},
      {"cut in the middle of a name", good.substr(0, 71), -1, ""},
      {"a longer file, by its first 690 bytes", good + "trailing", -1, ""},
      {"bytes past a name's length carry no meaning", with(5, "\x1b[2J"), -1, ""},
      {"100 random bytes", random, 1, "place 1: a name of 245 characters (at most 64)"},
      {"a name of 65 characters", with(69, "\x41"), 2, "place 2: a name of 65 characters (at most 64)"},
      {"an escape in a name", with(1, "\x1b"), 1, "place 1: a control byte in the name"},
      {"a DEL in a name", with(70, "\x7f"), 2, "place 2: a control byte in the name"},
      {"a score below zero", with(65 + 138, "\xff\xff\xff\xff"), 3, "place 3: a score below zero (-1)"},
      {"a score without a name", with(65 + 207, "\x05"), 4, "place 4 has a score of 5 and no name"},
      {"scores out of order", with(65 + 138, "\x29"), 3,
       "place 3 (41) stands above the score before it (40): out of order"},
  };
  for (const Case& c : cases) {
    const auto fault = TopTenFaultOf(c.bytes);
    if (c.place < 0) {
      // The message is built only when the check fails, that is when there is a fault to read, so
      // reading it here is sound for tables that pass.
      EXPECT_FALSE(fault) << c.what << ": " << fault->what;
      continue;
    }
    // Has to be an ASSERT, since the lines after it read the fault.
    ASSERT_TRUE(fault) << c.what;
    EXPECT_EQ(fault->place, c.place) << c.what;
    EXPECT_EQ(fault->what, c.fault) << c.what;
  }
}

// Callers see ten empty places, never its bytes as scores; the log says
// why. The next post that writes keeps it as TopTen.Bad and starts anew.
TEST_F(TopTenTest, ATableTheDoorDidNotWriteIsShownEmptyAndKeptAsideByTheNextPost) {
  WriteScreens();
  std::string random(100, '\0');
  // A fixed pattern whose first byte, 0xC9, is read as a name length of 201; that alone condemns
  // place 1 and gives the number in the log.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(0xC9 + 37 * i);
  WriteBytes(kTopTenName, random);
  TypeKeys("x");
  ShowTopTen();
  std::string empty = "\x1b[10;1H\x1b[0;1m";
  for (int place = 1; place <= 10; ++place) {
    empty += std::string(place % 2 ? "\x1b[41m" : "\x1b[42m") + (place == 10 ? "10" : " " + std::to_string(place)) +
             "           0 " + std::string(64, ' ') + "\r\n";
  }
  EXPECT_EQ(Sent(), "<QW5>" + empty + "<QW6>");
  EXPECT_EQ(LogMessages(), "ERROR: \"TopTen.Scr\" is not a top ten this door wrote (place 1: a name of 201 characters "
                           "(at most 64)): shown as empty\n");
  TopTenTable table;
  EXPECT_EQ(ReadTopTen(table), TopTenRead::Untrusted);
  EXPECT_EQ(table, TopTenTable{});

  // A log-on with nothing to enter leaves it; a total that enters starts a
  // new table, the old one kept beside it.
  SetTotal(0);
  // The untrusted file counts as ten empty places, and 0 does not enter those. Nothing is written,
  // so nothing is set aside either, and the result is true because no change was needed.
  EXPECT_TRUE(UpdateTopTen(MissingTable::LeftMissing));
  EXPECT_EQ(ReadBytes(kTopTenName), random);
  SetTotal(12);
  // 12 enters the empty table, and this first real write is what moves the old bytes to
  // "TopTen.Bad".
  EXPECT_TRUE(UpdateTopTen(MissingTable::LeftMissing));
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 12}}));
  EXPECT_EQ(ReadBytes(kTopTenBadName), random);
  EXPECT_NE(LogMessages().find("ERROR: \"TopTen.Scr\" is not a top ten this door wrote (place 1: a name of 201 "
                               "characters (at most 64)): kept as \"TopTen.Bad\", a new table started\n"),
            std::string::npos)
      << LogMessages();

  // The sysop's changes leave it alone.
  WriteBytes(kTopTenName, random);
  // Starts as true so that the check below shows the call itself set it to false.
  bool removed = true;
  EXPECT_EQ(RemoveFromTopTen("Test Caller", removed), TopTenReset::Untrusted);
  EXPECT_FALSE(removed);
  TopTenRepost repost;
  EXPECT_EQ(RepostInTopTen("Test Caller", repost), TopTenReset::Untrusted);
  EXPECT_EQ(ReadBytes(kTopTenName), random);
}

// A post reads the total where the sysop's tool changes it: the user base.
TEST_F(TopTenTest, APostGivesTheTotalTheUserBaseHoldsAndNothingForARecordThatIsGone) {
  SetTotal(300);
  // Changes memory only, so the two totals differ and the table tells which one was posted: 300
  // from the user base, not 999.
  UserRecord.TotalScore = 999;  // what the call held before a sysop's change
  EXPECT_TRUE(UpdateTopTen());
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 300}}));
  WriteBytes(kUserBaseName, "");
  UserRecord.TotalScore = 5000;
  // A record that is gone is no failure: the result is true, and the 300 posted earlier stays
  // because a post does not remove entries of a caller it cannot find.
  EXPECT_TRUE(UpdateTopTen());
  EXPECT_EQ(FileTable(), TableOf({{"Test Caller", 300}})) << "nothing posted for a record that is gone";
  EXPECT_EQ(LogMessages(), "User \"Test Caller\" is no longer in the user base: nothing posted to the top ten\n");
  // A user base that cannot be read is not taken for one without the caller.
  std::filesystem::remove(kUserBaseName);
  // A directory under the user base's name makes the read itself fail. That has to give false and
  // an error, or a passing fault of the disk would look like a deleted caller.
  std::filesystem::create_directory(kUserBaseName);
  EXPECT_FALSE(UpdateTopTen());
  EXPECT_NE(LogMessages().find("ERROR: Can't Update \"TopTen.Scr\": can't read \"Quabbler.Usr\": "), std::string::npos)
      << LogMessages();
}

// The sysop's changes.
TEST_F(TopTenTest, ResetLeavesTenEmptyEntriesAndRemovingACallerMovesTheRestUp) {
  WriteBytes(kTopTenName, TableBytes(TableOf({{"A", 30}, {"B", 20}, {"C", 10}})));
  bool removed = false;
  ASSERT_EQ(RemoveFromTopTen("B", removed), TopTenReset::Done);
  EXPECT_TRUE(removed);
  EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(TableOf({{"A", 30}, {"C", 10}})));
  // `removed` is still true from the call before, so this also shows that it is cleared when the
  // name does not stand in the table. Finding nobody still counts as Done.
  ASSERT_EQ(RemoveFromTopTen("Nobody", removed), TopTenReset::Done);
  EXPECT_FALSE(removed);
  ASSERT_EQ(RemoveFromTopTen("c", removed), TopTenReset::Done);
  EXPECT_TRUE(removed) << "in any case";
  EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(TableOf({{"A", 30}})));
  ASSERT_EQ(ResetTopTen(), TopTenReset::Done);
  EXPECT_EQ(ReadBytes(kTopTenName), std::string(kTopTenFileSize, '\0'));
  TopTenFacts facts;
  TopTenTable table;
  ASSERT_EQ(ReadTopTen(table, facts), TopTenRead::Read);
  // A reset writes ten empty entries and does not delete the file, so the length is the full 690.
  EXPECT_EQ(facts.length, kTopTenFileSize);
  EXPECT_FALSE(Exists(kTopTenTempName));
}

// After the sysop merges one caller's records: the entries of both
// spellings give way to one of the merged total, in the first spelling.
TEST_F(TopTenTest, ReplacingACallersEntriesLeavesOneOfTheMergedTotal) {
  struct Case {
    const char* what;
    TopTenTable before;
    int32_t total;
    TopTenTable after;
  };
  // In the first case 500 and 300 both go and 800 takes place 1 above A's 400; in the second the
  // 300 goes and 350 lands below A. The table has to hold one entry per caller afterwards,
  // whichever spellings stood before.
  const Case cases[] = {
      {"both spellings stood", TableOf({{"Mary Lee", 500}, {"A", 400}, {"MARY LEE", 300}, {"B", 10}}), 800,
       TableOf({{"Mary Lee", 800}, {"A", 400}, {"B", 10}})},
      {"only the other spelling stood", TableOf({{"A", 400}, {"MARY LEE", 300}}), 350,
       TableOf({{"A", 400}, {"Mary Lee", 350}})},
      {"neither stood, the total enters", TableOf({{"A", 400}}), 5, TableOf({{"A", 400}, {"Mary Lee", 5}})},
  };
  // Set before the loop because SetTotal writes the record under this name, and the repost looks
  // up the total by it.
  UserRecord.Name = "Mary Lee";
  for (const Case& c : cases) {
    WriteBytes(kTopTenName, TableBytes(c.before));
    SetTotal(c.total);
    TopTenRepost repost;
    ASSERT_EQ(RepostInTopTen("Mary Lee", repost), TopTenReset::Done) << c.what;
    EXPECT_TRUE(repost.changed) << c.what;
    EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(c.after)) << c.what;
  }
}

}  // namespace
