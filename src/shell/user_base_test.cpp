#include "shell/user_base.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "door/door_state.h"
#include "door/log.h"
#include "shell/shell_test_fixture.h"
#include "util/file_update.h"
#include "util/test_nodes.h"

namespace {

// Each round is cursor left, a space over the character, cursor left again, so `count` must equal
// the length of the text being wiped from the row.
std::string Backspaces(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\x1b[D \x1b[D";
  return text;
}

std::string RecordBytes(const UserRecordData& record) {
  const auto bytes = EncodeUserRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// The fixed values are chosen to show up in the bytes: the first and last kill counts mark both
// ends of the array, and 0x1234 has two different bytes, so a swapped byte order cannot pass.
// Options, reserved bytes and LinePacing keep their defaults.
UserRecordData Record(const std::string& name, int32_t progress, int32_t level, int32_t total) {
  UserRecordData record;
  record.Name = name;
  record.Progress = progress;
  record.CurrentLevel = level;
  record.LevelsCompleted = 3;
  record.TotalScore = total;
  record.KillCounts[0] = 7;
  record.KillCounts[19] = 0x1234;
  return record;
}

class UserBaseTest : public ShellTest {};

TEST_F(UserBaseTest, FirstCallerCreatesTheFileWithOneRecordOfExactBytes) {
  TypeKeys("x", 10000);
  LogOnUser();

  // Spelled out by hand rather than taken from EncodeUserRecord, so that a layout mistake shared
  // by encoder and decoder still fails here. Bytes not set below are zero, among them the name's
  // padding after its 11 characters.
  std::string expected(138, '\0');
  expected[0] = 11;
  expected.replace(1, 11, "Test Caller");
  expected[69] = 1;   // CurrentLevel 1, little-endian
  expected[81] = 1;   // FirstOption
  expected[82] = 1;   // ShowMessages
  expected[137] = 0;  // LinePacing
  EXPECT_EQ(ReadBytes(kUserBaseName), expected);

  // The wipes must match what LogOnUser wrote: Searching for "Test Caller" is 11 + 16 = 27
  // characters, and the not-found text is 11 + 48 = 59. A change of wording in LogOnUser has to
  // change those constants too.
  const std::string dialogue = "\x1b[23;1H\x1b[33;1;40mSearching for \"Test Caller\"" + Backspaces(27) +
                               "\"Test Caller\" not found in user base. Adding to UserBase..." + Backspaces(59) +
                               "Press Any Key...";
  EXPECT_EQ(Sent(), dialogue);
  EXPECT_GE(sys.elapsedMs, 10000u) << "log-on waits for the key typed after ten seconds";
  EXPECT_EQ(UserRecord.Name, "Test Caller");
  EXPECT_EQ(UserRecord.CurrentLevel, 1);
  EXPECT_EQ(UserRecord.FirstOption, 1);
  EXPECT_EQ(UserRecord.ShowMessages, 1);
  EXPECT_EQ(UserRecord.LinePacing, 0);
}

// The caller stands second, so the search has to step over another record first. Only the 27
// characters of the search text are wiped, because the adding message is never written on this
// path.
TEST_F(UserBaseTest, ReturningCallerIsLoadedUnchangedAndTheFileIsNotTouched) {
  const UserRecordData mine = Record("Test Caller", 5, 4, 900);
  const std::string file = RecordBytes(Record("Someone Else", 1, 2, 3)) + RecordBytes(mine);
  WriteBytes(kUserBaseName, file);
  TypeKeys("x", 10000);
  LogOnUser();

  EXPECT_EQ(UserRecord, mine);
  EXPECT_EQ(ReadBytes(kUserBaseName), file);
  EXPECT_EQ(Sent(), "\x1b[23;1H\x1b[33;1;40mSearching for \"Test Caller\"" + Backspaces(27) + "Press Any Key...");
}

// A board writes the name as the caller typed it, a command line upper-
// cases it: one caller, one record, found whatever the case and spelt as
// first stored.
TEST_F(UserBaseTest, ACallerIsFoundWhateverTheCaseAndKeepsTheSpellingFirstStored) {
  struct Case {
    std::string stored, caller;
  };
  const Case cases[] = {
      {"Mary Lee", "MARY LEE"},
      {"MARY LEE", "Mary Lee"},
      {"mary lee", "Mary Lee"},
      {"J\x94rg M\x81ller", "J\x99RG M\x9ALLER"},  // Jörg Müller, JÖRG MÜLLER
      {"Pe\xA4" "a \x87" "a\x91", "PE\xA5" "A \x80" "A\x92"},  // Peña çaæ
  };
  for (const Case& c : cases) {
    const std::string other = RecordBytes(Record("Other", 1, 1, 1));
    WriteBytes(kUserBaseName, other + RecordBytes(Record(c.stored, 5, 4, 900)));
    ResetUserState();
    CallerName = c.caller;
    ASSERT_TRUE(FindUser()) << c.caller;
    EXPECT_EQ(UserRecord, Record(c.stored, 5, 4, 900)) << c.caller;
    UserRecord.TotalScore = 950;
    SaveUser();
    EXPECT_EQ(ReadBytes(kUserBaseName), other + RecordBytes(UserRecord)) << c.caller;
    EXPECT_EQ(UserRecord.Name, c.stored);
  }
  // Records already split by case: the first is the caller's, and adding
  // finds it too.
  const std::string split = RecordBytes(Record("TEST CALLER", 5, 4, 900)) + RecordBytes(Record("test caller", 1, 1, 1));
  WriteBytes(kUserBaseName, split);
  CallerName = "Test Caller";
  ResetUserState();
  AddUser();
  EXPECT_EQ(ReadBytes(kUserBaseName), split);
  EXPECT_EQ(UserRecord.Name, "TEST CALLER");
  // Letters without a capital in the code page are not their plain forms.
  WriteBytes(kUserBaseName, RecordBytes(Record("Andr\x82", 5, 4, 900)));
  CallerName = "ANDRE";
  EXPECT_FALSE(FindUser());
}

// NormaliseLinePacing changes only the copy in memory: a stored 2 loads as 0 while the file keeps
// its 2. FirstOption and ShowMessages get no such treatment, so 7 and 200 come through as they
// are.
TEST_F(UserBaseTest, LinePacingOtherThanOneReadsAsZeroAndOtherOptionBytesStay) {
  struct Case { uint8_t stored, loaded; };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{255, 0}}) {
    UserRecordData stored = Record("Test Caller", 0, 1, 0);
    stored.LinePacing = c.stored;
    stored.FirstOption = 7;
    stored.ShowMessages = 200;
    WriteBytes(kUserBaseName, RecordBytes(stored));
    ASSERT_TRUE(FindUser());
    // The cast makes a failure print the number; a uint8_t would be streamed as a character.
    EXPECT_EQ(UserRecord.LinePacing, c.loaded) << int(c.stored);
    EXPECT_EQ(UserRecord.FirstOption, 7);
    EXPECT_EQ(UserRecord.ShowMessages, 200);
    EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(stored)) << "loading never writes";
  }
}

TEST_F(UserBaseTest, EncodingPutsEveryFieldAtItsOffsetAndKeepsTheReservedBytes) {
  // Values whose end bytes differ reveal the byte order: 0x01020304 puts 04 at byte 69 and 01 at
  // byte 72. The negative numbers check the sign: -2 is stored as FE FF FF FF from byte 65.
  UserRecordData record = Record("Ann", -2, 0x01020304, -1);
  record.LevelsCompleted = 0x7F000001;
  record.LinePacing = 1;
  for (int i = 0; i < 14; ++i) record.Reserved[i] = static_cast<uint8_t>(0xA0 + i);
  const auto bytes = EncodeUserRecord(record);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "Ann");
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[65], 0xFE);
  EXPECT_EQ(bytes[68], 0xFF);
  EXPECT_EQ(bytes[69], 0x04);
  EXPECT_EQ(bytes[72], 0x01);
  EXPECT_EQ(bytes[73], 0x01);
  EXPECT_EQ(bytes[76], 0x7F);
  EXPECT_EQ(bytes[77], 0xFF);
  EXPECT_EQ(bytes[83], 7);
  // Kill count index 19 starts at 83 + 2 * 19 = 121, low byte first; the 14 reserved bytes follow
  // directly at 123.
  EXPECT_EQ(bytes[121], 0x34);
  EXPECT_EQ(bytes[122], 0x12);
  EXPECT_EQ(bytes[123], 0xA0);
  EXPECT_EQ(bytes[136], 0xAD);
  EXPECT_EQ(bytes[137], 1);
  EXPECT_EQ(DecodeUserRecord(bytes.data()), record);
}

TEST_F(UserBaseTest, AGarbageNameLengthIsCutToTheFieldsRoom) {
  std::string bytes = RecordBytes(Record("x", 0, 1, 0));
  // A length byte of 200 would reach far beyond the 64 characters of the field, into the numbers
  // and past the record's end, if the decoder believed it.
  bytes[0] = static_cast<char>(200);
  EXPECT_EQ(DecodeUserRecord(reinterpret_cast<const uint8_t*>(bytes.data())).Name.size(), 64u);
}

TEST_F(UserBaseTest, ANameLongerThan64FindsItsOwnRecord) {
  // UserKey cuts these 70 characters to 64 before both the search and the add. Comparing the full
  // name with the stored one would never match, and each log-on would append another record.
  CallerName = std::string(70, 'L');
  EXPECT_FALSE(FindUser());
  AddUser();
  EXPECT_EQ(UserRecord.Name, std::string(64, 'L'));
  // Clears the record AddUser left in memory, so that the name checked next can only have come
  // from the file.
  ResetUserState();
  EXPECT_TRUE(FindUser());
  EXPECT_EQ(UserRecord.Name, std::string(64, 'L'));
  UserRecord.TotalScore = 55;
  SaveUser();
  EXPECT_EQ(ReadBytes(kUserBaseName).size(), 138u);
  EXPECT_TRUE(FindUser());
  EXPECT_EQ(UserRecord.TotalScore, 55);
}

TEST_F(UserBaseTest, SaveRewritesOnlyTheCallersRecordInPlace) {
  const std::string before = RecordBytes(Record("A", 1, 1, 1));
  const std::string after = RecordBytes(Record("B", 2, 2, 2));
  // The caller sits between two others, so a write at a wrong offset or of a wrong length would
  // damage a neighbour and show in the comparison.
  WriteBytes(kUserBaseName, before + RecordBytes(Record("Test Caller", 0, 1, 0)) + after);
  ASSERT_TRUE(FindUser());
  UserRecord.TotalScore = 1234;
  UserRecord.CurrentLevel = 9;
  SaveUser();
  EXPECT_EQ(ReadBytes(kUserBaseName), before + RecordBytes(UserRecord) + after);
}

TEST_F(UserBaseTest, SavingWithoutTheCallersRecordIsFatalWithTheName) {
  WriteBytes(kUserBaseName, RecordBytes(Record("Test Caller", 0, 1, 0)));
  ASSERT_TRUE(FindUser());
  const std::string replaced = RecordBytes(Record("Other", 0, 1, 0));
  // Takes the caller's record away between loading and saving. SaveUser must end the call here
  // rather than append the record or write over the one now in its slot.
  WriteBytes(kUserBaseName, replaced);
  ExpectFatal(sys, [] { SaveUser(); }, "User \"Test Caller\" not found in userbase!");
  EXPECT_EQ(ReadBytes(kUserBaseName), replaced);
}

// A call that is ending already saves what it can: a record that cannot be
// saved is logged, and the ending goes on as it was.
TEST_F(UserBaseTest, TheSaveAtAFatalEndLogsAFailureAndEndsNothing) {
  // The first half is the ordinary case: with the record present, this save writes it just as
  // SaveUser does.
  WriteBytes(kUserBaseName, RecordBytes(Record("Test Caller", 0, 1, 0)));
  ASSERT_TRUE(FindUser());
  UserRecord.KillCounts[4] = 7;
  SaveUserAtFatalEnd();
  EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(UserRecord));

  // Now the caller's record is gone, so StoreUserRecord returns a failure. SaveUserAtFatalEnd logs
  // it instead of calling DoorFatal, since it runs as a hook of a fatal end already under way.
  WriteBytes(kUserBaseName, "");
  SaveUserAtFatalEnd();
  EXPECT_NE(ReadBytes("Quabbler.Log").find("\r\nERROR: User \"Test Caller\" not found in userbase!\r\n"),
            std::string::npos);
  EXPECT_EQ(Sent(), "");
}

// Saving only opens an existing file; creating a missing one is left to FindUser. A save that
// created it would leave an empty user base behind.
TEST_F(UserBaseTest, SavingWithoutAUserBaseIsFatal) {
  UserRecord.Name = "Test Caller";
  ExpectFatal(sys, [] { SaveUser(); }, "Can't Find/Open User File: \"Quabbler.Usr\"");
  EXPECT_FALSE(Exists(kUserBaseName));
}

TEST_F(UserBaseTest, AUserBaseThatCannotBeOpenedIsNeitherEmptiedNorTakenAsWithoutTheCaller) {
  const std::string file = RecordBytes(Record("Test Caller", 3, 2, 1));
  WriteBytes(kUserBaseName, file);
  // Another program holding the file exclusively makes every open fail.
  OpenFile holder(::open(kUserBaseName, O_RDONLY));
  ASSERT_EQ(::flock(holder.Handle(), LOCK_EX), 0);
  ExpectFatal(sys, [] { FindUser(); }, "Can't Find/Open UserBase!");
  holder.Close();
  EXPECT_EQ(ReadBytes(kUserBaseName), file);
}

TEST_F(UserBaseTest, AUserBaseDirectoryIsNeverTakenForAnEmptyOne) {
  std::filesystem::create_directory(kUserBaseName);
  // FileExists does not count a directory as the file, so FindUser takes the path for a missing
  // user base and returns false. The error surfaces only when AddUser tries to open it.
  EXPECT_FALSE(FindUser());
  ExpectFatal(sys, [] { AddUser(); }, "Can't Find/Open UserBase!");
  EXPECT_TRUE(std::filesystem::is_directory(kUserBaseName));
}

// A fatal error shows itself to the caller and is logged, which takes a
// while on a slow line: by then the lock and the user base are given back,
// so that no other node waits on them (or gives up waiting) meanwhile.
TEST_F(UserBaseTest, AFatalErrorComesAfterTheLockAndTheFileAreGivenBack) {
  bool lockFree = false;
  bool fileFree = false;
  // Samples both files through the callback. The flags are useful only if it runs while the fatal
  // exit is in progress, as the lock and file are due back before that point.
  ExitProbePlatform probe([&] {
    lockFree = LockFileIsFree(kUserBaseLockName);
    fileFree = LockFileIsFree(kUserBaseName);
  });

  std::filesystem::create_directory(kUserBaseName);
  ExpectFatal(probe, [] { AddUser(); }, "Can't Find/Open UserBase!");
  // Shows that the lock file was really made, so a free lock means a released one and not one that
  // never existed.
  EXPECT_TRUE(Exists(kUserBaseLockName));
  EXPECT_TRUE(lockFree) << "adding";
  std::filesystem::remove(kUserBaseName);

  WriteBytes(kUserBaseName, RecordBytes(Record("Other", 0, 1, 0)));
  UserRecord = Record("Test Caller", 0, 1, 0);
  // The first half left this true; it is cleared so that the check below depends on the save
  // alone.
  lockFree = false;
  // SaveUser gives things back by another route than AddUser: StoreUserRecord returns, ending the
  // scope of its lock and file, before DoorFatal is called. AddUser closes and releases explicitly
  // in FatalUnlocked.
  ExpectFatal(probe, [] { SaveUser(); }, "User \"Test Caller\" not found in userbase!");
  EXPECT_TRUE(fileFree) << "saving";
  EXPECT_TRUE(lockFree) << "saving";
}

// Something in the way of the user base: the sysop reads which file and why.
TEST_F(UserBaseTest, AUserBaseThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  std::filesystem::create_directory(kUserBaseName);
  // The reason is worked out from the failed open before FatalUnlocked closes and releases
  // anything, which could replace the system's error.
  ExpectFatal(sys, [] { LogOnUser(); }, "Can't Find/Open UserBase!");
  EXPECT_EQ(LastLogMessage(), InHere("Quabbler.Usr") + ": Is a directory (node 0)");
}

TEST_F(UserBaseTest, ALockFileThatCannotBeMadeIsNamed) {
  // With no user base yet, FindUser creates it and returns before it needs the lock, so the fatal
  // error comes from AddUser.
  std::filesystem::create_directory(kUserBaseLockName);
  ExpectFatal(sys, [] { LogOnUser(); }, "Can't Lock UserBase \"Quabbler.Usr\"!");
  EXPECT_EQ(LastLogMessage(), InHere("UserBase.Lck") + ": Is a directory (node 0)");
}

TEST_F(UserBaseTest, ATrailingPieceIsNoRecordAndANewRecordTakesItsSlot) {
  const std::string first = RecordBytes(Record("First", 1, 1, 1));
  // The first 100 bytes of a record of the caller: a write cut short.
  const std::string piece = RecordBytes(Record("Test Caller", 9, 9, 9)).substr(0, 100);
  // The file is 138 + 100 = 238 bytes. AddUser seeks to 238 - 238 % 138 = 138 and writes over the
  // piece, giving 276 bytes. Appending at 238 would leave the new record off its slot and
  // unreadable.
  WriteBytes(kUserBaseName, first + piece);
  EXPECT_FALSE(FindUser());
  AddUser();
  const std::string file = ReadBytes(kUserBaseName);
  ASSERT_EQ(file.size(), 276u);
  EXPECT_EQ(file.substr(0, 138), first);
  EXPECT_EQ(file.substr(138), RecordBytes(UserRecord));
  EXPECT_EQ(UserRecord.TotalScore, 0);
}

TEST_F(UserBaseTest, SaveNeverTakesATrailingPieceForTheCallersRecord) {
  const std::string first = RecordBytes(Record("First", 1, 1, 1));
  // The piece holds the whole name field, so a search that compared names without requiring a full
  // 138-byte read would match it.
  const std::string piece = RecordBytes(Record("Test Caller", 9, 9, 9)).substr(0, 100);
  WriteBytes(kUserBaseName, first + piece);
  UserRecord = Record("Test Caller", 0, 1, 0);
  ExpectFatal(sys, [] { SaveUser(); }, "User \"Test Caller\" not found in userbase!");
  EXPECT_EQ(ReadBytes(kUserBaseName), first + piece);
}

TEST_F(UserBaseTest, ACallerAddedByAnotherNodeMeanwhileIsTakenNotAddedTwice) {
  EXPECT_FALSE(FindUser());
  const UserRecordData theirs = Record("Test Caller", 4, 3, 77);
  // Stands in for another node's append in the gap between FindUser and AddUser. AddUser searches
  // again under the lock, so it must take over these values, not write a fresh record.
  WriteBytes(kUserBaseName, RecordBytes(theirs));
  AddUser();
  EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(theirs));
  EXPECT_EQ(UserRecord, theirs);
}

// A valid user base cut at every length: loading never crashes, never
// invents a record, and adding never disturbs the whole records before it.
TEST_F(UserBaseTest, AUserBaseCutAtEveryLengthNeverInventsRecords) {
  const UserRecordData mine = Record("Test Caller", 5, 2, 300);
  const std::string full = RecordBytes(Record("A", 1, 1, 1)) + RecordBytes(Record("B", 2, 2, 2)) + RecordBytes(mine);
  // Covers every length from 0 to 414. Only the full 414 bytes contain the caller's record, which
  // is last; each shorter file must read as not found, never as a read error.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    const std::string cut = full.substr(0, length);
    WriteBytes(kUserBaseName, cut);
    // Without this, the record left by the previous round could hide a load that did nothing.
    ResetUserState();
    const bool found = FindUser();
    ASSERT_EQ(found, length == full.size()) << length;
    if (found) {
      EXPECT_EQ(UserRecord, mine);
      continue;
    }
    AddUser();
    const std::string after = ReadBytes(kUserBaseName);
    // Integer division drops the trailing piece: a length of 200 gives 138, so the new record
    // lands in the second slot and the file ends at 276.
    const std::size_t whole = length / 138 * 138;
    ASSERT_EQ(after.size(), whole + 138) << length;
    EXPECT_EQ(after.substr(0, whole), cut.substr(0, whole)) << length;
    EXPECT_EQ(DecodeUserRecord(reinterpret_cast<const uint8_t*>(after.data()) + whole).Name, "Test Caller");
  }
}

// Two nodes adding callers at the same moment, many times over: every
// record arrives whole, none is lost, and one name is never added twice.
TEST_F(UserBaseTest, TwoNodesAddingAtOnceLoseNoRecordAndAddNoNameTwice) {
  constexpr int kRounds = 40;
  // Each node adds 40 names of its own, and both compete for 40 shared ones. FindUser gives the
  // lock back before AddUser takes it, so both can miss the same shared name; the second search in
  // AddUser is what prevents a double record.
  NodesAtOnce nodes(2, [](int node) {
    for (int round = 0; round < kRounds; ++round) {
      CallerName = "Node" + std::to_string(node) + " Caller" + std::to_string(round);
      if (!FindUser()) AddUser();
      CallerName = "Shared Caller" + std::to_string(round);
      if (!FindUser()) AddUser();
    }
    return 0;
  });
  nodes.Release();
  for (const int code : nodes.Wait()) EXPECT_EQ(code, 0);

  const std::string file = ReadBytes(kUserBaseName);
  // The loop below decodes 138 bytes at a time and would read past the end of the string if a
  // piece were left over.
  ASSERT_EQ(file.size() % 138, 0u);
  std::map<std::string, int> names;
  for (std::size_t at = 0; at < file.size(); at += 138) {
    ++names[DecodeUserRecord(reinterpret_cast<const uint8_t*>(file.data()) + at).Name];
  }
  // Two sets of 40 private names plus 40 shared ones make 120. Together with a count of 1 for each
  // name, this proves that nothing was lost or doubled.
  EXPECT_EQ(names.size(), 3u * kRounds);
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
}

// Another node's append, caught half-way: the log-on's search waits for it
// under the user base's lock and finds the whole record, instead of taking
// the first bytes for an unreadable file (or the end of it).
TEST_F(UserBaseTest, TheLogOnSearchWaitsForAnAppendHalfWritten) {
  const std::string first = RecordBytes(Record("First", 1, 1, 1));
  const std::string added = RecordBytes(Record("Test Caller", 4, 2, 40));
  WriteBytes(kUserBaseName, first + added.substr(0, 50));
  NodesAtOnce search(1, [](int) { return FindUser() && UserRecord.TotalScore == 40 ? 0 : 1; });
  {
    // The other node's append, taken after the fork so the search's process
    // holds no copy of the lock.
    ExclusiveFileLock appending(kUserBaseLockName);
    ASSERT_TRUE(appending.Held());
    search.Release();
    ::usleep(100 * 1000);  // the search starts meanwhile; it must not read yet
    const OpenFile appender(::open(kUserBaseName, O_WRONLY | O_APPEND));
    ASSERT_TRUE(appender.IsOpen());
    EXPECT_EQ(::write(appender.Handle(), added.data() + 50, added.size() - 50),
              static_cast<ssize_t>(added.size() - 50));
  }
  EXPECT_EQ(search.Wait(), std::vector<int>{0}) << "1: not found, 2: a fatal error";
}

// The sysop's changes, made while nodes play.
TEST_F(UserBaseTest, ReadingTheWholeFileGivesEveryWholeRecordAndTheLength) {
  UserBaseContents contents;
  EXPECT_EQ(ReadUserBase(contents), UserBaseRead::Missing);
  const std::string two = RecordBytes(Record("A", 1, 1, 1)) + RecordBytes(Record("B", 2, 2, 2));
  // Two records and five more bytes: 2 * 138 + 5 = 281. The length counts the piece, while the
  // loop stops at 276 because another whole record would need 414 bytes.
  WriteBytes(kUserBaseName, two + "piece");
  ASSERT_EQ(ReadUserBase(contents), UserBaseRead::Read);
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[1], Record("B", 2, 2, 2));
  EXPECT_EQ(contents.length, 281);
  std::filesystem::remove(kUserBaseName);
  std::filesystem::create_directory(kUserBaseName);
  EXPECT_EQ(ReadUserBase(contents), UserBaseRead::Missing) << "a directory is no user base";
}

TEST_F(UserBaseTest, ResetZeroesProgressAndScoresOfTheFirstRecordAndKeepsNameAndOptions) {
  UserRecordData mine = Record("Test Caller", 4, 3, 900);
  mine.ShowMessages = 0;
  mine.LinePacing = 1;
  mine.Reserved[2] = 0x55;
  const std::string other = RecordBytes(Record("Other", 2, 2, 2));
  const std::string twin = RecordBytes(Record("Test Caller", 1, 1, 1));
  WriteBytes(kUserBaseName, other + RecordBytes(mine) + twin);
  ASSERT_EQ(ResetUser("Test Caller"), UserChange::Done);
  UserRecordData expected = mine;
  expected.Progress = 0;
  expected.CurrentLevel = 1;
  expected.LevelsCompleted = 0;
  expected.TotalScore = 0;
  expected.KillCounts = {};
  EXPECT_EQ(ReadBytes(kUserBaseName), other + RecordBytes(expected) + twin);
  mine.TotalScore = 5;
  WriteBytes(kUserBaseName, other + RecordBytes(mine) + twin);
  EXPECT_EQ(ResetUser("TEST CALLER"), UserChange::Done) << "names are found in any case";
  EXPECT_EQ(ReadBytes(kUserBaseName), other + RecordBytes(expected) + twin);
  EXPECT_EQ(ResetUser("Test Callers"), UserChange::NotFound);
}

TEST_F(UserBaseTest, DeleteRemovesEveryRecordOfTheNameAndMovesTheRestUp) {
  const std::string a = RecordBytes(Record("A", 1, 1, 1));
  const std::string b = RecordBytes(Record("B", 2, 2, 2));
  const std::string gone = RecordBytes(Record("Gone", 3, 3, 3));
  WriteBytes(kUserBaseName, gone + a + RecordBytes(Record("GONE", 3, 3, 3)) + b + "piece");
  int removed = 0;
  ASSERT_EQ(DeleteUser("Gone", removed), UserChange::Done);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(ReadBytes(kUserBaseName), a + b + "piece");
  EXPECT_EQ(DeleteUser("Gone", removed), UserChange::NotFound);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(ReadBytes(kUserBaseName), a + b + "piece");
}

TEST_F(UserBaseTest, ACallerWhoseRecordMovedIsSavedInItsNewSlot) {
  WriteBytes(kUserBaseName, RecordBytes(Record("Gone", 1, 1, 1)) + RecordBytes(Record("Test Caller", 0, 1, 0)));
  ASSERT_TRUE(FindUser());
  int removed = 0;
  // Moves the caller's record from byte 138 to byte 0 after it was loaded. SaveUser searches by
  // name each time; a remembered offset would write at 138 and leave two records for one caller.
  ASSERT_EQ(DeleteUser("Gone", removed), UserChange::Done);
  UserRecord.TotalScore = 55;
  SaveUser();
  EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(UserRecord));
}

// What a save writes when the record in the file is no longer the one the
// call read: the change stands, and the call's gains since are added.
TEST_F(UserBaseTest, ARecordChangedMeanwhileKeepsTheChangeAndGetsWhatTheCallEarned) {
  UserRecordData read = Record("Mary Lee", 4, 5, 900);  // 3 levels, 7 kills of kind 1
  read.ShowMessages = 1;
  UserRecordData played = read;  // one more level completed, of award 6, for 120 points and 2 kills
  played.Name = "Mary Lee";
  played.Progress = 6;
  played.CurrentLevel = 6;
  played.LevelsCompleted = 4;
  played.TotalScore = 1020;
  played.KillCounts[0] = 9;
  played.LinePacing = 1;
  UserRecordData reset = read;  // the sysop's reset
  reset.Progress = 0;
  reset.CurrentLevel = 1;
  reset.LevelsCompleted = 0;
  reset.TotalScore = 0;
  reset.KillCounts = {};
  UserRecordData otherNode = read;  // the caller on another node: a level more, options changed
  otherNode.Progress = 5;
  otherNode.LevelsCompleted = 4;
  otherNode.TotalScore = 1000;
  otherNode.ShowMessages = 0;
  otherNode.Reserved[0] = 0x77;

  struct Case {
    const char* what;
    UserRecordData now;
    std::optional<int32_t> award;
    int32_t progress, level, completed, total;
    uint16_t kills;
    uint8_t showMessages, linePacing;
  };
  const Case cases[] = {
      {"reset, award earned", reset, 6, 6, 1, 1, 120, 2, 1, 1},
      {"reset, no award", reset, std::nullopt, 0, 1, 1, 120, 2, 1, 1},
      {"reset, award below the old progress", reset, 2, 2, 1, 1, 120, 2, 1, 1},
      {"another node", otherNode, 6, 6, 6, 5, 1120, 9, 0, 1},
      {"another node, lower award", otherNode, 3, 5, 6, 5, 1120, 9, 0, 1},
  };
  for (const Case& c : cases) {
    const UserRecordData merged = WithCallGains(c.now, read, played, c.award);
    EXPECT_EQ(merged.Name, c.now.Name) << c.what;
    EXPECT_EQ(merged.Progress, c.progress) << c.what;
    EXPECT_EQ(merged.CurrentLevel, c.level) << c.what;
    EXPECT_EQ(merged.LevelsCompleted, c.completed) << c.what;
    EXPECT_EQ(merged.TotalScore, c.total) << c.what;
    EXPECT_EQ(merged.KillCounts[0], c.kills) << c.what;
    EXPECT_EQ(merged.KillCounts[19], c.now.KillCounts[19]) << c.what;
    EXPECT_EQ(merged.FirstOption, c.now.FirstOption) << c.what;
    EXPECT_EQ(merged.ShowMessages, c.showMessages) << c.what;
    EXPECT_EQ(merged.LinePacing, c.linePacing) << c.what;
    EXPECT_EQ(merged.Reserved, c.now.Reserved) << c.what;
  }
  // Counters wrap as the door's own do.
  UserRecordData full = read;
  full.KillCounts[0] = 65535;
  EXPECT_EQ(WithCallGains(full, read, played, std::nullopt).KillCounts[0], 1);
}

// The same through the door's own save: the sysop resets the caller while
// on line, the call completes a level; the reset stands with the level on it.
TEST_F(UserBaseTest, TheSysopsResetWhileOnLineStandsAndTheCallsGainsAreAdded) {
  const std::string other = RecordBytes(Record("Other", 1, 1, 1));
  WriteBytes(kUserBaseName, RecordBytes(Record("Test Caller", 4, 5, 900)) + other);
  CallerName = "TEST CALLER";
  ASSERT_TRUE(FindUser());
  UserRecord.KillCounts[0] += 2;
  ASSERT_EQ(ResetUser("test caller"), UserChange::Done);
  EarnProgress(3);  // a level of award 3 completed: lower than the progress read
  UserRecord.LevelsCompleted += 1;
  UserRecord.TotalScore += 50;
  UserRecord.CurrentLevel = 6;
  SaveUser();
  UserRecordData expected = Record("Test Caller", 3, 1, 50);
  expected.LevelsCompleted = 1;
  expected.KillCounts = {};
  expected.KillCounts[0] = 2;
  EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(expected) + other);
  EXPECT_EQ(UserRecord, expected) << "the call goes on from the record as saved";
  EXPECT_NE(ReadBytes("Quabbler.Log").find("User \"Test Caller\" was changed in the user base during the call"),
            std::string::npos);
  // The next save starts from there: nothing is added twice.
  UserRecord.TotalScore += 10;
  SaveUser();
  expected.TotalScore = 60;
  EXPECT_EQ(ReadBytes(kUserBaseName), RecordBytes(expected) + other);
}

// A record the sysop deleted while the caller was on line is not written
// back: the save ends the call, and says why.
TEST_F(UserBaseTest, ARecordTheSysopDeletedWhileOnLineIsNotWrittenBack) {
  const std::string other = RecordBytes(Record("Other", 1, 1, 1));
  WriteBytes(kUserBaseName, RecordBytes(Record("Test Caller", 4, 5, 900)) + other);
  ASSERT_TRUE(FindUser());
  int removed = 0;
  ASSERT_EQ(DeleteUser("Test Caller", removed), UserChange::Done);
  UserRecord.TotalScore += 50;
  DoorFatalHook = SaveUserAtFatalEnd;
  ExpectFatal(sys, [] { SaveUser(); }, "User \"Test Caller\" not found in userbase!");
  EXPECT_EQ(ReadBytes(kUserBaseName), other);
  EXPECT_EQ(LastLogMessage(), InHere("Quabbler.Usr") +
                                  ": the caller's record is gone (deleted while on line?); this call's play since "
                                  "its last save is not written back (node 0)");
}

TEST_F(UserBaseTest, MergingOneCallersRecordsSplitByCase) {
  UserRecordData first = Record("Mary Lee", 2, 3, 300);
  first.ShowMessages = 0;
  first.Reserved[1] = 0x42;
  UserRecordData second = Record("MARY LEE", 5, 6, 700);
  second.KillCounts[0] = 65530;
  second.LinePacing = 1;
  const UserRecordData third = Record("mary lee", 5, 2, 0x7FFFFFF0);
  UserRecordData merged = MergedRecord({first, second, third});
  UserRecordData expected = first;  // name, options and reserved bytes of the first
  expected.Progress = 5;            // the highest, the first with it, and its level
  expected.CurrentLevel = 6;
  expected.LevelsCompleted = 9;
  expected.TotalScore = 0x7FFFFFFF;  // held at the most the field holds
  expected.KillCounts[0] = 65535;
  expected.KillCounts[19] = 3 * 0x1234;
  EXPECT_EQ(merged, expected);

  const std::string a = RecordBytes(Record("A", 1, 1, 1));
  WriteBytes(kUserBaseName, a + RecordBytes(first) + RecordBytes(Record("B", 1, 1, 1)) + RecordBytes(second) +
                                RecordBytes(third) + "piece");
  int records = 0;
  ASSERT_EQ(MergeUser("MARY lee", merged, records), UserChange::Done);
  EXPECT_EQ(records, 3);
  EXPECT_EQ(merged, expected);
  EXPECT_EQ(ReadBytes(kUserBaseName), a + RecordBytes(expected) + RecordBytes(Record("B", 1, 1, 1)) + "piece");
  ASSERT_EQ(MergeUser("Mary Lee", merged, records), UserChange::Done);
  EXPECT_EQ(records, 1) << "nothing left to merge";
  EXPECT_EQ(ReadBytes(kUserBaseName), a + RecordBytes(expected) + RecordBytes(Record("B", 1, 1, 1)) + "piece");
  EXPECT_EQ(MergeUser("Nobody", merged, records), UserChange::NotFound);
}

// The sysop's whole-file read waits for a node's write under the lock.
TEST_F(UserBaseTest, TheWholeFileIsReadUnderTheLock) {
  WriteBytes(kUserBaseName, RecordBytes(Record("A", 1, 1, 1)));
  NodesAtOnce reader(1, [](int) {
    UserBaseContents contents;
    return ReadUserBase(contents) == UserBaseRead::Read && contents.records.size() == 2 ? 0 : 1;
  });
  {
    ExclusiveFileLock writing(kUserBaseLockName);
    ASSERT_TRUE(writing.Held());
    reader.Release();
    ::usleep(100 * 1000);  // the reader starts meanwhile; it must not read yet
    WriteBytes(kUserBaseName, RecordBytes(Record("A", 1, 1, 1)) + RecordBytes(Record("B", 1, 1, 1)));
  }
  EXPECT_EQ(reader.Wait(), std::vector<int>{0});
}

}  // namespace
