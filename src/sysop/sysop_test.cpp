/*
 * Drives the whole tool through RunSysop in a temporary door directory and compares its output,
 * exit codes and the bytes left on disk. SetUp writes a small consistent door; a test then
 * overwrites the files it wants different, runs one or more commands and checks what they did.
 * Expected files are built with the same encoders as the input, so a record or table is compared
 * byte for byte. Commands within one test build on each other's files, so their order matters.
 * Exit code 1 stands for a problem met while working, 2 for a command line that could not be
 * understood.
 */
#include "sysop/sysop.h"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/log_in_guard.h"
#include "platform/fake_platform.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "util/test_directory.h"

namespace {

// The one nonzero kill count gives each record something that a reset must clear and a merge must
// add up; fields not named here keep their defaults.
UserRecordData Caller(const std::string& name, int32_t completed, int32_t progress, int32_t total, int32_t level) {
  UserRecordData record;
  record.Name = name;
  record.LevelsCompleted = completed;
  record.Progress = progress;
  record.TotalScore = total;
  record.CurrentLevel = level;
  record.KillCounts[2] = 4;
  return record;
}

std::string Bytes(const UserRecordData& record) {
  const auto bytes = EncodeUserRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

std::string TableBytes(const TopTenTable& table) {
  const auto bytes = EncodeTopTen(table);
  return std::string(bytes.begin(), bytes.end());
}

// One log-on as the log holds it, with CRLF line ends. The tool counts log-ons from this text, so
// a test adds a log-on by appending another block.
std::string LogOn(const std::string& name) {
  return "-=-=-\r\n12-22-2026   10:00:00\r\nUser Logon: " + name + "  Node: 1\r\n";
}

// A door directory with two callers, their top ten, a log and the files the
// door reads.
class SysopTool : public InTemporaryDirectory {
 protected:
  // The base SetUp has to come first, because the names written below are relative and must land
  // in the temporary directory. The log gives Ann Smith two log-ons and Bob one, the counts that
  // the list test expects.
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    WriteBytes(kUserBaseName, Bytes(Caller("Ann Smith", 3, 3, 900, 4)) + Bytes(Caller("Bob", 1, 1, 40, 2)));
    TopTenTable table;
    table[0] = {"Ann Smith", 900};
    table[1] = {"Bob", 40};
    WriteBytes(kTopTenName, TableBytes(table));
    WriteBytes("Quabbler.Log", LogOn("Ann Smith") + LogOn("Bob") + LogOn("Ann Smith"));
    WriteBytes("Quabbler.Lvs", "1.Park 0 1\r\n2.Trick 1 2\r\n");
    for (int n = 1; n <= 18; ++n) WriteBytes("QW" + std::to_string(n) + ".Ans", "screen");
    WriteBytes("QW18.Txt", "Top ten\r\n");
  }

  // Empties both streams before the run, so Out() and Err() hold the text of the latest command
  // only. A test that needs an earlier answer has to copy it first.
  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return sysop::RunSysop(arguments, out_, err_);
  }

  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }

  // What main's ToolPlatform is to the tool: the clocks of the log and the league.
  platform::FakePlatform sys;

 private:
  std::ostringstream out_, err_;
};

TEST_F(SysopTool, ListShowsEveryCallerWithTheLogOnsFoundInTheLog) {
  ASSERT_EQ(Run({"list"}), 0) << Err();
  EXPECT_NE(Out().find("Ann Smith                                3        3         900      4       2\n"), std::string::npos)
      << Out();
  EXPECT_NE(Out().find("Bob                                      1        1          40      2       1\n"), std::string::npos);
  // The option stands before the command here and after it in other tests; both orders must work.
  ASSERT_EQ(Run({"--json", "list"}), 0);
  EXPECT_EQ(Out(),
            "[{\"name\":\"Ann Smith\",\"levels_completed\":3,\"progress\":3,\"total_score\":900,\"current_level\":4,"
            "\"logons_in_log\":2},\n {\"name\":\"Bob\",\"levels_completed\":1,\"progress\":1,\"total_score\":40,"
            "\"current_level\":2,\"logons_in_log\":1}]\n");
}

TEST_F(SysopTool, ShowGivesTheWholeRecordOfTheNameInAnyCase) {
  // Adds a third log-on under another spelling: the two from SetUp plus this one make the 3
  // expected below.
  WriteBytes("Quabbler.Log", ReadBytes("Quabbler.Log") + LogOn("ANN SMITH"));
  ASSERT_EQ(Run({"show", "Ann Smith"}), 0) << Err();
  const std::string shown = Out();
  EXPECT_NE(shown.find("Top ten:           place 1\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Kills by kind:     0 0 4 0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Log-ons in log:    3\n"), std::string::npos) << "ANN SMITH's log-on counts too: " << shown;
  ASSERT_EQ(Run({"show", "Ann Smith", "--json"}), 0);
  // The average is 900 / 3 = 300; LevelsCompleted and Progress are both 3 in this record.
  EXPECT_NE(Out().find("\"record\":1,\"average_score\":300,\"top_ten_place\":1"), std::string::npos) << Out();
  ASSERT_EQ(Run({"show", "aNN sMITH"}), 0) << Err();
  EXPECT_EQ(Out(), shown) << "the record as stored, whatever the case typed";
  EXPECT_EQ(Run({"show", "Ann Smyth"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no caller named \"Ann Smyth\" in Quabbler.Usr\n");
}

// One caller's records split by case, kept from before names were found
// without regard to case: check lists the pair, merge makes them one.
TEST_F(SysopTool, CheckListsACasePairAndMergeMakesItOneRecordAndOneEntry) {
  // The second record is chosen so that each field shows how it is merged. Levels completed add
  // up, 3 + 2 = 5, and so do the scores, 900 + 700 = 1600. Progress takes the larger of 3 and 5,
  // and the current level the larger of 4 and 6.
  UserRecordData split = Caller("ANN SMITH", 2, 5, 700, 6);
  split.KillCounts[2] = 65534;  // with the first record's 4: held at 65535
  split.KillCounts[7] = 9;
  split.ShowMessages = 0;
  WriteBytes(kUserBaseName, Bytes(Caller("Ann Smith", 3, 3, 900, 4)) + Bytes(Caller("Bob", 1, 1, 40, 2)) +
                                Bytes(split) + Bytes(Caller("Cy", 1, 1, 10, 2)));
  // Both spellings hold a place, so check has to name the second one, and merge has to leave one
  // entry and move the others up.
  TopTenTable table;
  table[0] = {"Ann Smith", 900};
  table[1] = {"ANN SMITH", 700};
  table[2] = {"Bob", 40};
  table[3] = {"Cy", 10};
  WriteBytes(kTopTenName, TableBytes(table));

  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_NE(Out().find("Quabbler.Usr:3: record 3 (\"ANN SMITH\") is the same caller as record 1 (\"Ann Smith\") in "
                       "another case"),
            std::string::npos)
      << Out();
  EXPECT_NE(Out().find("quabbler-sysop merge \"Ann Smith\""), std::string::npos) << Out();
  EXPECT_NE(Out().find("TopTen.Scr:2: place 2 holds \"ANN SMITH\" a second time"), std::string::npos) << Out();
  // Asking for the second spelling still shows record 1, since the first match is the one in use;
  // the other record is only mentioned.
  ASSERT_EQ(Run({"show", "ANN SMITH"}), 0);
  EXPECT_NE(Out().find("Name:              Ann Smith\n"), std::string::npos) << Out();
  EXPECT_NE(Out().find("Also:              record 3, \"ANN SMITH\" (the door uses the first; quabbler-sysop merge "
                       "makes them one)\n"),
            std::string::npos)
      << Out();

  ASSERT_EQ(Run({"--json", "merge", "ann smith"}), 0) << Err();
  EXPECT_EQ(Out(), "{\"name\":\"Ann Smith\",\"levels_completed\":5,\"progress\":5,\"total_score\":1600,"
                   "\"current_level\":6,\"merged\":2,\"top_ten_place\":1}\n");
  // Kill count 2 would be 4 + 65534 = 65538 and is held at 65535, while count 7 is 0 + 9.
  // ShowMessages is left as Caller makes it, so the first record's setting must win over the 0 of
  // the second.
  UserRecordData merged = Caller("Ann Smith", 5, 5, 1600, 6);
  merged.KillCounts[2] = 65535;
  merged.KillCounts[7] = 9;
  // The merged record stays in the first slot and the later duplicate is removed, so Cy moves up
  // from record 4 to record 3.
  EXPECT_EQ(ReadBytes(kUserBaseName), Bytes(merged) + Bytes(Caller("Bob", 1, 1, 40, 2)) + Bytes(Caller("Cy", 1, 1, 10, 2)));
  TopTenTable after;
  after[0] = {"Ann Smith", 1600};
  after[1] = {"Bob", 40};
  after[2] = {"Cy", 10};
  EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(after));
  EXPECT_EQ(Run({"check"}), 0) << Out();

  // A second merge finds nothing to do and still succeeds; only a name without a record is a
  // problem.
  ASSERT_EQ(Run({"merge", "Ann Smith"}), 0);
  EXPECT_EQ(Out(), "\"Ann Smith\" has one record; nothing to merge.\n");
  EXPECT_EQ(Run({"merge", "Nobody"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no caller named \"Nobody\" in Quabbler.Usr\n");
}

TEST_F(SysopTool, ANameTypedInUtf8FindsItsCodePage437Record) {
  // The byte 0x89 is "ë" in code page 437, and 0xC3 0xAB is the same letter in UTF-8. The name
  // must be converted on the way in to find the record and back again for the output.
  WriteBytes(kUserBaseName, Bytes(Caller("Zo\x89", 1, 1, 5, 2)));
  ASSERT_EQ(Run({"show", "Zo\xc3\xab"}), 0) << Err();
  EXPECT_NE(Out().find("Name:              Zo\xc3\xab\n"), std::string::npos) << Out();
}

TEST_F(SysopTool, ResetZeroesTheCallerKeepsTheRecordAndTakesItOutOfTheTopTen) {
  ASSERT_EQ(Run({"reset", "Ann Smith"}), 0) << Err();
  // A reset caller starts again at level 1, not 0. The kill counts are emptied by hand because
  // Caller puts a 4 there.
  UserRecordData expected = Caller("Ann Smith", 0, 0, 0, 1);
  expected.KillCounts = {};
  EXPECT_EQ(ReadBytes(kUserBaseName), Bytes(expected) + Bytes(Caller("Bob", 1, 1, 40, 2)));
  TopTenTable table;
  // Bob moves from place 2 to place 1; no gap is left where Ann Smith was.
  table[0] = {"Bob", 40};
  EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(table));
  EXPECT_NE(Out().find("taken out of the top ten"), std::string::npos);
}

TEST_F(SysopTool, DeleteRemovesTheRecordAndTheTopTenEntry) {
  ASSERT_EQ(Run({"--json", "delete", "Bob"}), 0) << Err();
  EXPECT_EQ(Out(), "{\"name\":\"Bob\",\"deleted\":1,\"left_top_ten\":true}\n");
  EXPECT_EQ(ReadBytes(kUserBaseName), Bytes(Caller("Ann Smith", 3, 3, 900, 4)));
  TopTenTable table;
  table[0] = {"Ann Smith", 900};
  EXPECT_EQ(ReadBytes(kTopTenName), TableBytes(table));
  // With record and entry both gone there is nothing left to delete, so the same command now
  // fails.
  EXPECT_EQ(Run({"delete", "Bob"}), 1);
  std::filesystem::remove(kUserBaseName);
  // Without a user base the command must report that and must not create the file as a side
  // effect, which the last line checks.
  EXPECT_EQ(Run({"reset", "Bob"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no Quabbler.Usr yet (the first call makes it); nobody to change\n");
  EXPECT_FALSE(std::filesystem::exists(kUserBaseName));
}

// What the tool says agrees with what it did: a record reset while the top
// ten could not be changed is not said to have left the table.
TEST_F(SysopTool, AResetWhoseTopTenCannotBeChangedSaysSoAndFails) {
  const std::string table = ReadBytes(kTopTenName);
  // A directory under the temporary file's name makes writing the new table fail, while the user
  // base can still be written. This brings about the half-done state: record reset, table
  // unchanged.
  std::filesystem::create_directory(kTopTenTempName);  // in the way of the new table
  EXPECT_EQ(Run({"reset", "Ann Smith"}), 1);
  EXPECT_EQ(Out(), "\"Ann Smith\" reset, but the top ten was not changed.\n");
  EXPECT_TRUE(Err().starts_with("quabbler-sysop: TopTen.Scr could not be changed: ")) << Err();
  EXPECT_NE(Err().find("the top ten still shows \"Ann Smith\""), std::string::npos) << Err();
  EXPECT_EQ(ReadBytes(kTopTenName), table);
  // Repeating the command while the table is still blocked gives the same failure; "reset":1 and
  // "left_top_ten":false report the two halves separately.
  EXPECT_EQ(Run({"--json", "reset", "Ann Smith"}), 1);
  EXPECT_EQ(Out(), "{\"name\":\"Ann Smith\",\"reset\":1,\"left_top_ten\":false}\n");
  // Once the table can be written, the same command puts it right.
  std::filesystem::remove(kTopTenTempName);
  // The record is already zeroed by now, yet the command must still take the leftover entry out of
  // the table. That makes running it again a way to recover.
  EXPECT_EQ(Run({"reset", "Ann Smith"}), 0) << Err();
  EXPECT_NE(Out().find("reset; taken out of the top ten"), std::string::npos) << Out();
}

// A top ten of random bytes is named for what it is, never shown as scores.
TEST_F(SysopTool, ATopTenTheDoorDidNotWriteIsNamedNotShown) {
  std::string random(100, '\0');
  // The bytes come from a fixed formula, so the error text is the same on each run. The first one
  // is 0x83 = 131, which is read as the length of the first name and exceeds the limit of 64.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(0x83 + 57 * i);
  WriteBytes(kTopTenName, random);
  EXPECT_EQ(Run({"topten"}), 1);
  EXPECT_EQ(Out(), "");
  EXPECT_TRUE(Err().starts_with("quabbler-sysop: TopTen.Scr is not a top ten the door wrote (place 1: a name of 131 "
                                "characters (at most 64)); callers see ten empty places"))
      << Err();
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_NE(Out().find("TopTen.Scr:1: place 1: a name of 131 characters (at most 64): not a top ten the door wrote"),
            std::string::npos)
      << Out();
  // A command that would only remove one entry must not replace a table it cannot read; the bytes
  // are compared to prove it.
  EXPECT_EQ(Run({"reset", "Bob"}), 1);
  EXPECT_NE(Err().find("TopTen.Scr is not a top ten the door wrote"), std::string::npos) << Err();
  EXPECT_EQ(ReadBytes(kTopTenName), random);
  // The explicit reset is the way out: it replaces the unreadable table, and the next read
  // succeeds.
  ASSERT_EQ(Run({"topten", "--reset"}), 0) << Err();
  EXPECT_EQ(Run({"topten"}), 0);
}

// The table held against the records: check names an entry with no record
// or with another total than its record's, and says the command that puts
// it right.
TEST_F(SysopTool, CheckNamesTopTenEntriesTheRecordsDoNotHoldAndTheirFixesWork) {
  // One entry of each kind: a name without a record, a score above its record's 900, and Bob,
  // whose 40 agrees and must not be reported.
  TopTenTable table;
  table[0] = {"Gone Guy", 5000};
  table[1] = {"Ann Smith", 3002};
  table[2] = {"Bob", 40};
  WriteBytes(kTopTenName, TableBytes(table));
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_NE(Out().find("TopTen.Scr:1: place 1 (\"Gone Guy\", 5000) has no record in Quabbler.Usr\n"
                       "    fix: quabbler-sysop delete \"Gone Guy\" takes it out of the top ten"),
            std::string::npos)
      << Out();
  EXPECT_NE(Out().find("TopTen.Scr:2: place 2 (\"Ann Smith\", 3002) is more than the record holds (900)"),
            std::string::npos)
      << Out();
  // Delete also works for a name that stands only in the table, and counts as success because the
  // entry was removed.
  ASSERT_EQ(Run({"delete", "Gone Guy"}), 0) << Err();
  EXPECT_EQ(Out(), "\"Gone Guy\" has no record; taken out of the top ten (run \"quabbler-sysop bulletins\" to show it "
                   "on the board now).\n");
  // There is no second record to join, but merge also brings the entry back to the record's total,
  // from 3002 to 900. It reports place 1 because Gone Guy's 5000 was deleted just before; in the
  // other order Ann Smith would stand second.
  ASSERT_EQ(Run({"merge", "Ann Smith"}), 0) << Err();
  EXPECT_EQ(Out(), "\"Ann Smith\" has one record; nothing to merge; its top-ten entry now shows the record's total, at "
                   "place 1.\n");
  // Both suggested commands together must leave nothing for check to report.
  EXPECT_EQ(Run({"check"}), 0) << Out();
  EXPECT_EQ(Run({"delete", "Gone Guy"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no caller named \"Gone Guy\" in Quabbler.Usr\n");
}

TEST_F(SysopTool, TopTenShowsTheTableResetEmptiesItAndBulletinsFollowIt) {
  ASSERT_EQ(Run({"topten"}), 0);
  EXPECT_TRUE(Out().starts_with(" 1         900 Ann Smith\n 2          40 Bob\n 3           0\n")) << Out();
  ASSERT_EQ(Run({"topten", "--json"}), 0);
  EXPECT_TRUE(Out().starts_with("[{\"place\":1,\"name\":\"Ann Smith\",\"score\":900},\n {\"place\":2,\"name\":\"Bob\",\"score\":40},"))
      << Out();
  ASSERT_EQ(Run({"bulletins"}), 0) << Err();
  // The template comes first, then the table: "Top ten" with its CRLF is 9 bytes, and the first
  // place up to the end of the name is 24.
  EXPECT_EQ(ReadBytes("QW_Scores.Txt").substr(0, 9 + 24), "Top ten\r\n 1         900 Ann Smith");
  ASSERT_EQ(Run({"topten", "--reset"}), 0) << Err();
  // An empty table is a full-size file of zero bytes, not a missing or shortened one.
  EXPECT_EQ(ReadBytes(kTopTenName), std::string(kTopTenFileSize, '\0'));
  std::filesystem::remove("QW18.Txt");
  EXPECT_EQ(Run({"bulletins"}), 1);
  EXPECT_NE(Err().find("QW18.Ans and QW18.Txt are both needed"), std::string::npos) << Err();
}

// The league's commands on a board in no league, then in a league whose
// file names a directory that is not there.
TEST_F(SysopTool, LeagueCommandsNameWhatIsMissingWithItsFix) {
  // The same missing file is an error on the error stream for show, but a finding with its fix on
  // the normal output for check.
  EXPECT_EQ(Run({"league", "show"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no League.Ini here: this board is in no league\n");
  EXPECT_EQ(Run({"league", "check"}), 1);
  EXPECT_NE(Out().find("League.Ini: missing: this board is in no league\n    fix: write League.Ini"), std::string::npos);
  // A well-formed file whose only planted fault is the inbound directory that does not exist.
  WriteBytes("League.Ini", "[League]\nName=L\nId=QL1\nAddress=777:1/2\nBoard=B\nCoordinator=777:1/1\n"
                           "Key=0123456789abcdef\nInbound=no-such-inbound\n[Board 777:1/1]\nOutbox=.\n");
  EXPECT_EQ(Run({"--json", "league", "check"}), 1);
  EXPECT_NE(Out().find("{\"file\":\"League.Ini\",\"problem\":\"Inbound \\\"no-such-inbound\\\" is not a directory\","
                       "\"fix\":\"make it (mkdir -p) or name the mailer's directory\"}"),
            std::string::npos)
      << Out();
  // The check reports the key by its length and does not print it here, so its output can be
  // passed on without the key.
  EXPECT_NE(Out().find("\"the coordinator: 777:1/1\",\"Key: 16 characters\""), std::string::npos) << Out();
  // The inbound problem does not stop show, which succeeds with empty lists because no scores have
  // arrived.
  EXPECT_EQ(Run({"--json", "league", "show"}), 0);
  EXPECT_EQ(Out(), "{\"league\":\"L\",\"id\":\"QL1\",\"boards\":[],\n\"top\":[]}\n");
}

// add-board and join refuse what would break a league, each with why, and
// leave League.Ini as it was.
TEST_F(SysopTool, LeagueSetUpRefusesWhatWouldBreakTheLeague) {
  const std::string mail = (std::filesystem::current_path() / "mail").string();
  // The first add-board also has to describe the league and this board, so without those options
  // it is refused, and no partial League.Ini may be left behind.
  EXPECT_EQ(Run({"league", "add-board", "777:1/2", "Second"}), 1);
  EXPECT_NE(Err().find("league add-board needs --league --id --address --board --mail --host"), std::string::npos)
      << Err();
  EXPECT_FALSE(std::filesystem::exists("League.Ini"));
  ASSERT_EQ(Run({"league", "add-board", "777:1/2", "Second", "--league", "L", "--id", "QL1", "--address", "777:1/1",
                 "--board", "Hub", "--mail", mail, "--host", "127.0.0.1:24554"}),
            0)
      << Err();
  // Kept as the reference: after all the refused commands below the file must still have these
  // bytes.
  const std::string written = ReadBytes("League.Ini");
  EXPECT_TRUE(std::filesystem::is_directory("mail/box/to-777-1-2"));
  // The refusals cover addresses already in use (a member's and the board's own), malformed
  // values, and options that fit only a first set-up. The two join cases show the order of the
  // checks: missing options are named first, and only a complete join is told that League.Ini
  // exists.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"league", "add-board", "777:1/2", "Again"}, "[Board 777:1/2] is in League.Ini already"},
      {{"league", "add-board", "777:1/1", "Self"}, "[Board 777:1/1] is in League.Ini already"},
      {{"league", "add-board", "777/3", "X"}, "\"777/3\" is not an FTN address"},
      {{"league", "add-board", "777:1/3", "X", "nohost"}, "\"nohost\" is not HOST:PORT"},
      {{"league", "add-board", "777:1/3", "X", "--id", "QL2"}, "League.Ini is here already: --id belongs to the first"},
      {{"league", "join", "777:1/3", "X", "--league", "L"}, "league join needs --id --coordinator"},
      {{"league", "join", "777:1/3", "X", "--league", "L", "--id", "QL1", "--coordinator", "777:1/1",
        "--coordinator-host", "h:1", "--key", "0123456789abcdef", "--session", "s", "--mail", mail, "--host", "h:2"},
       "League.Ini is here already"},
  };
  for (const auto& c : cases) {
    // These command lines parse correctly and are refused by the work itself, hence 1 and not 2.
    EXPECT_EQ(Run(c.arguments), 1) << c.error;
    EXPECT_NE(Err().find("quabbler-sysop: " + c.error), std::string::npos) << Err();
  }
  EXPECT_EQ(ReadBytes("League.Ini"), written);
}

// Bad command lines: the error names what was wrong, exit code 2.
TEST_F(SysopTool, GuardShowsWhatItHoldsAndLiftsItFromAnAddress) {
  // Times far ahead: the guard takes them as now, whatever the clock says.
  const std::string at = "\t99999999999999\t";
  // Two of the three lines carry the first address and account for the "2 entries" expected after
  // the lift; the third has another address and must survive it. The name is stored in capitals
  // and asked for in small letters further down.
  WriteBytes(kLogInGuardName, "A\t2" + at + "192.0.2.7\t\nP\t2" + at + "192.0.2.7\tALICE\nK\t1" + at +
                                  "198.51.100.1\tALICE\n");
  ASSERT_EQ(Run({"guard"}), 0);
  EXPECT_NE(Out().find("2 failures from the address, address 192.0.2.7"), std::string::npos) << Out();
  EXPECT_NE(Out().find("1 log-ins of the name from the address, name ALICE, address 198.51.100.1"), std::string::npos);
  ASSERT_EQ(Run({"guard", "192.0.2.7", "--lift"}), 0);
  EXPECT_EQ(Out(), "The guard lifted from 192.0.2.7: 2 entries forgotten.\n");
  ASSERT_EQ(Run({"guard", "alice", "--json"}), 0);
  EXPECT_NE(Out().find("\"kind\": \"log-ins of the name from the address\""), std::string::npos) << Out();
  EXPECT_EQ(Out().find("failures"), std::string::npos) << "the owner's place stays, the failures are gone";
}

TEST_F(SysopTool, BadInputIsNamedAndExitsWithTwo) {
  // Each error is searched for right after the program's name, so a case may give just the
  // beginning of a long message, as the add-board one without a board name does.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "no command given"},
      {{"lst"}, "unknown command \"lst\""},
      {{"show"}, "\"show\" takes one caller's name"},
      {{"show", "A", "B"}, "\"show\" takes one caller's name"},
      {{"merge"}, "\"merge\" takes one caller's name"},
      {{"list", "extra"}, "\"list\" takes no arguments"},
      {{"check", "a", "b"}, "\"check\" takes at most one directory"},
      {{"list", "--jsn"}, "unknown option \"--jsn\""},
      {{"list", "--dir"}, "the option --dir needs a directory"},
      {{"list", "--reset"}, "--reset belongs to \"topten\""},
      {{"reset", ""}, "an empty name names no caller"},
      {{"league"}, "\"league\" takes one of send, toss, event, show, status and check"},
      {{"league", "sync"}, "\"league\" takes one of send, toss, event, show, status and check"},
      {{"league", "add-board", "777:1/2"}, "\"league\" takes one of send"},
      {{"league", "send", "--flow"}, "--flow belongs to \"league add-board\" and \"league join\""},
      {{"league", "show", "--key", "x"}, "--key belongs to \"league add-board\" and \"league join\""},
      {{"league", "join", "777:1/2", "Name", "--key"}, "the option --key needs a value"},
      {{"league", "show", "x"}, "\"league\" takes one of send, toss, event, show, status and check"},
      {{"guard", "a", "b"}, "\"guard\" takes at most one name or address"},
      {{"guard", "--lift"}, "--lift belongs to \"guard\" with a name or an address"},
      {{"list", "--lift"}, "--lift belongs to \"guard\" with a name or an address"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), 2) << c.error;
    EXPECT_NE(Err().find("quabbler-sysop: " + c.error), std::string::npos) << Err();
    EXPECT_NE(Err().find("--help"), std::string::npos);
  }
  // A directory that does not exist is a problem met while running, not a bad command line, so the
  // code is 1, and the system's own reason is added to the message.
  EXPECT_EQ(Run({"--dir", "no-such-directory", "list"}), 1);
  EXPECT_EQ(Err(), "quabbler-sysop: no-such-directory is not a directory: No such file or directory\n");
  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_TRUE(Out().starts_with("Usage: quabbler-sysop [--dir DIR] [--json] COMMAND [ARGUMENTS]\n"));
}

}  // namespace
