#include "shell/level_notices.h"

#include <sys/stat.h>

#include "shell/levels.h"
#include "shell/shell_test_fixture.h"

namespace {

class LevelNoticesTest : public ShellTest {
 protected:
  static std::size_t Count(const std::string& part) {
    const std::string log = Exists("Quabbler.Log") ? ReadBytes("Quabbler.Log") : std::string();
    std::size_t count = 0;
    for (auto at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++count;
    return count;
  }

  // The levels file's time stamp set, as an editor's save changes it.
  static void Stamp(long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kLevelsFileName, times, 0), 0);
  }
};

// Each start-up notes what it finds; what is logged depends on what was
// logged before for the same levels file.
TEST_F(LevelNoticesTest, TheSameNoticesAreLoggedOnceForEachStateOfTheLevels) {
  WriteBytes(kLevelsFileName, "9.1 0 0\r\n1.1 0 0\r\n");
  Stamp(1000000000);
  const struct Step {
    const char* what;
    std::vector<std::string> notices;
    long stamp;  // 0: the file left as it is
    std::size_t logged;  // times "Level 1 skipped" is in the log afterwards
  } steps[] = {
      {"the first start-up logs them", {"Level 1 skipped: one"}, 0, 1},
      {"the next one, the same: not again", {"Level 1 skipped: one"}, 0, 1},
      {"and the next", {"Level 1 skipped: one"}, 0, 1},
      {"the levels file saved again: logged again", {"Level 1 skipped: one"}, 1000000500, 2},
      {"something else wrong: logged", {"Level 1 skipped: two"}, 0, 3},
      {"back to the first: logged", {"Level 1 skipped: one"}, 0, 4},
      {"nothing wrong: nothing logged", {}, 0, 4},
  };
  for (const Step& step : steps) {
    if (step.stamp != 0) Stamp(step.stamp);
    for (const std::string& notice : step.notices) NoteLevelProblem(notice);
    LogLevelNotices();
    EXPECT_EQ(Count("Level 1 skipped"), step.logged) << step.what;
  }
  EXPECT_TRUE(Exists(kLevelNotesName));
}

TEST_F(LevelNoticesTest, NothingWrongWritesNothing) {
  LogLevelNotices();
  EXPECT_FALSE(Exists(kLevelNotesName));
  EXPECT_FALSE(Exists("Quabbler.Log"));
}

// Thousands of notices are logged whole, in appends of a bounded size.
TEST_F(LevelNoticesTest, ALongListIsLoggedWhole) {
  for (int n = 1; n <= 1000; ++n) NoteLevelProblem("Level " + std::to_string(n) + " skipped: " + std::string(200, 'x'));
  LogLevelNotices();
  EXPECT_EQ(Count(" skipped: "), 1000u);
  EXPECT_EQ(Count("Level 1000 skipped: "), 1u);
}

// A file of more levels than the table holds: the first 256 levels are
// read, blank lines not counted, and the log says once where and why the
// reading stopped.
TEST_F(LevelNoticesTest, ReadingStopsAtTheTablesEndAndSaysWhere) {
  std::string text = "\r\n\r\n";  // lines 1 and 2 blank
  for (int n = 1; n <= 9998; ++n) text += std::to_string(n % 6 + 1) + ".1 0 0\r\n";
  WriteBytes(kLevelsFileName, text);
  for (int start = 0; start < 2; ++start) {
    ResetLevelState();
    LoadLevels();
    LogLevelNotices();
    EXPECT_EQ(LevelCount, 256);
    EXPECT_EQ(LevelTable[256].MapName, std::to_string(256 % 6 + 1) + ".1");
  }
  EXPECT_EQ(Count("\"Quabbler.Lvs\" line 259: reading stopped, the table holds 256 levels (9742 more level line(s) "
                  "not read)\r\n"),
            1u);
}

}  // namespace
