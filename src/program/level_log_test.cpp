#include "program/level_log.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "door/drop_file.h"
#include "door/log.h"
#include "testing/game_test_fixture.h"

namespace {

class LevelLogTest : public GameTest {
 protected:
  LevelLogTest() {
    LevelTable[3].Title = "The Long Drop";
    LevelTable[3].MapName = "2.Map";
    LevelCount = 3;
    CallerName = "JOHN DOE";
    DropInfo.Node = 4;
  }

  static std::string Log() {
    std::ifstream in("Quabbler.Log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The message lines of the log's entries (each entry's third line).
  static std::vector<std::string> Messages() {
    const std::string log = Log();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) break;
      lines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    std::vector<std::string> messages;
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
      EXPECT_EQ(lines[i], kLogSeparator);
      messages.push_back(lines[i + 2]);
    }
    EXPECT_EQ(lines.size() % 3, 0u);
    return messages;
  }
};

TEST_F(LevelLogTest, EachOutcomeHasItsWord) {
  const struct {
    LevelOutcome outcome;
    const char* word;
  } cases[] = {{LevelOutcome::Won, "won"},
               {LevelOutcome::Died, "died"},
               {LevelOutcome::Quit, "quit"},
               {LevelOutcome::CallEnded, "call ended"}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelLogMessage(3, c.outcome, 120, 95),
              std::string("Level Play: JOHN DOE  Node: 4  Level: 3 \"The Long Drop\"  Map: 2.Map  Outcome: ") + c.word +
                  "  Score: 120  Seconds: 95");
  }
}

TEST_F(LevelLogTest, ALevelOutsideTheTableHasNoTitleOrMap) {
  EXPECT_EQ(LevelLogMessage(300, LevelOutcome::Quit, 0, 0),
            "Level Play: JOHN DOE  Node: 4  Level: 300 \"\"  Map:   Outcome: quit  Score: 0  Seconds: 0");
}

TEST_F(LevelLogTest, ARunIsLoggedOnceWithItsOutcomeScoreAndSeconds) {
  BeginLevelLog(run, 3);
  fake.Advance(42000);
  run.LevelScore = 7;
  run.LevelComplete = true;
  LogLevelPlayed(run);
  EXPECT_EQ(Messages(), (std::vector<std::string>{LevelLogMessage(3, LevelOutcome::Won, 7, 42)}));
  // Once logged, the end of the call does not log the run again.
  try {
    DoorFatal("Carrier Lost!");
  } catch (const platform::ExitCalled&) {
  }
  EXPECT_EQ(Messages().size(), 2u);
}

// The seconds are a span: the wall clock set forward or back while the
// level runs (an operator, a DST change) does not change them.
TEST_F(LevelLogTest, TheSecondsIgnoreTheWallClockBeingSet) {
  for (const int64_t step : {int64_t{3600000}, int64_t{-3600000}, int64_t{-86400000}}) {
    std::remove("Quabbler.Log");
    BeginLevelLog(run, 3);
    fake.Advance(20000);
    fake.StepWallClock(step);
    fake.Advance(5000);
    run.LevelComplete = true;
    LogLevelPlayed(run);
    EXPECT_EQ(Messages(), (std::vector<std::string>{LevelLogMessage(3, LevelOutcome::Won, 0, 25)})) << step;
  }
}

TEST_F(LevelLogTest, DeathGoesBeforeCompletionInTheLogToo) {
  BeginLevelLog(run, 3);
  run.Health = 0;
  run.LevelComplete = true;
  LogLevelPlayed(run);
  EXPECT_EQ(Messages(), (std::vector<std::string>{LevelLogMessage(3, LevelOutcome::Died, 0, 0)}));
}

// A call that ends in the middle of a level (hang-up, time, inactivity)
// logs the level as "call ended", just before the error that ended it.
TEST_F(LevelLogTest, TheCallEndingInTheMiddleOfALevelLogsIt) {
  BeginLevelLog(run, 3);
  fake.Advance(10000);
  run.LevelScore = 2;
  try {
    DoorFatal("User Inactivity TimeOut!");
  } catch (const platform::ExitCalled&) {
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{LevelLogMessage(3, LevelOutcome::CallEnded, 2, 10),
                                                  "ERROR: User Inactivity TimeOut!"}));
}

}  // namespace
