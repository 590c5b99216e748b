// The sysop's reset or delete made while a caller waits, in the two moments
// where the door holds a total it read before: at the log-on's key, and
// between a won level's save and its post to the top ten. The change
// stands in the table as in the record.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/file_bytes_for_tests.h"
#include "shell/shell_test_fixture.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "sysop/sysop.h"

namespace {

using file_bytes::RecordBytes;
using file_bytes::TableBytes;
using file_bytes::TableOf;

UserRecordData Caller(const std::string& name, int32_t total) {
  UserRecordData record;
  record.Name = name;
  record.LevelsCompleted = total > 0 ? 3 : 0;
  record.Progress = 1;
  record.TotalScore = total;
  return record;
}

const char* const kCommands[] = {"reset", "delete"};

// Ann Smith with 3002 in her record and at place 1, Bob below her; Ann is
// the caller.
class SysopWhileACallerWaits : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteScreens();
    WriteBytes(kLevelsFileName, "1.1 0 1\r\n2.1 0 2\r\n");
    LoadLevels();
    CallerName = "Ann Smith";
  }

  void WriteDoorFiles() {
    ResetUserState();
    WriteBytes(kUserBaseName, RecordBytes(Caller("Ann Smith", 3002)) + RecordBytes(Caller("Bob", 40)));
    WriteBytes(kTopTenName, TableBytes(TableOf({{"Ann Smith", 3002}, {"Bob", 40}})));
  }

  // The tool's command line, run as the sysop runs it.
  static int Tool(const std::string& command) {
    std::ostringstream out, err;
    const int code = sysop::RunSysop({command, "Ann Smith"}, out, err);
    EXPECT_EQ(err.str(), "");
    return code;
  }

  static TopTenTable FileTable() {
    TopTenTable table;
    EXPECT_EQ(ReadTopTen(table), TopTenRead::Read);
    return table;
  }

  // The log-on as the program runs it: the dialogue with its key, then the
  // post of what the record holds.
  void LogOn() {
    TypeKeys("x", 10000);  // after the dialogue's erasing, which takes a while
    const int exit = platform::ExitCodeOf([] {
      LogOnUser();
      EXPECT_TRUE(UpdateTopTen(MissingTable::LeftMissing));
    });
    EXPECT_EQ(exit, -1) << Sent();
  }

  // Ann's record as the file now holds it, 0 when she has none.
  static int32_t StoredTotal(bool& found) {
    UserRecordData record;
    FileFailure failure;
    found = ReadStoredRecord("Ann Smith", record, failure) == StoredRecord::Found;
    return found ? record.TotalScore : 0;
  }
};

TEST_F(SysopWhileACallerWaits, AResetOrDeleteMadeAtTheLogOnsKeyStandsInTheTopTen) {
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    WriteDoorFiles();
    bool atTheKey = false;
    int code = -1;
    sys.atNextIdle = [&] {
      atTheKey = Sent().ends_with("Press Any Key...");
      code = Tool(command);
    };
    LogOn();
    EXPECT_TRUE(atTheKey) << Sent();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(UserRecord.TotalScore, 3002) << "the call read the record before the key";
    EXPECT_EQ(FileTable(), TableOf({{"Bob", 40}})) << "the total read before the key is not posted";
    bool found = false;
    EXPECT_EQ(StoredTotal(found), 0);
    EXPECT_EQ(found, command == "reset");
  }
  EXPECT_NE(ReadBytes("Quabbler.Log").find("User \"Ann Smith\" is no longer in the user base: nothing posted to the "
                                           "top ten"),
            std::string::npos);
}

TEST_F(SysopWhileACallerWaits, AResetOrDeleteMadeBetweenAWonLevelsSaveAndItsPostStands) {
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    WriteDoorFiles();
    LogOn();
    ASSERT_EQ(FileTable(), TableOf({{"Ann Smith", 3002}, {"Bob", 40}}));
    UserRecord.CurrentLevel = 1;
    // CompleteLevel's steps, with the sysop's command between the save and
    // the post.
    BookCompletedLevel(25);
    SaveUser();
    bool found = false;
    ASSERT_EQ(StoredTotal(found), 3027);
    EXPECT_EQ(Tool(command), 0);
    EXPECT_TRUE(UpdateTopTen());
    EXPECT_EQ(FileTable(), TableOf({{"Bob", 40}})) << "the total saved before the change is not posted";
    EXPECT_EQ(StoredTotal(found), 0);
  }
}

// The change stands for what the call earns afterwards too: the reset
// caller's next level posts the reset total plus that level.
TEST_F(SysopWhileACallerWaits, TheNextLevelAfterAResetPostsTheResetTotalAndWhatItEarned) {
  WriteDoorFiles();
  sys.atNextIdle = [] { Tool("reset"); };
  LogOn();
  UserRecord.CurrentLevel = 1;
  EXPECT_TRUE(CompleteLevel(25));
  EXPECT_EQ(UserRecord.TotalScore, 25);
  EXPECT_EQ(FileTable(), TableOf({{"Bob", 40}, {"Ann Smith", 25}}));
}

}  // namespace
