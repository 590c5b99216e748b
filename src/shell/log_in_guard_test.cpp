#include "shell/log_in_guard.h"

#include <gtest/gtest.h>

#include "shell/shell_test_fixture.h"

namespace {

class LogInGuard : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sys.SetClock(2027, 1, 1, 12, 0, 0);
  }
  void Later(int64_t seconds) { sys.StepWallClock(seconds * 1000); }
};

TEST_F(LogInGuard, EachFailureDoublesTheWaitUpToAMinute) {
  const int64_t waits[] = {0, 1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (int failures = 0; failures < 10; ++failures) EXPECT_EQ(WaitAfterFailures(failures), waits[failures]);
}

TEST_F(LogInGuard, FailuresOfANameAndOfAnAddressCostWaitsAndTheTenthInARowLocksTheName) {
  for (int i = 0; i < 3; ++i) NoteLogInFailure("Alice", "192.0.2.7");
  EXPECT_EQ(LogInCostFor("ALICE", "198.51.100.1").waitSeconds, 4);  // the name's
  EXPECT_EQ(LogInCostFor("Bob", "192.0.2.7").waitSeconds, 4);       // the address's
  EXPECT_EQ(LogInCostFor("Bob", "198.51.100.1").waitSeconds, 0);
  Later(3);
  EXPECT_EQ(LogInCostFor("Alice", "192.0.2.7").waitSeconds, 1);
  for (int i = 3; i < kLockAfterFailures; ++i) NoteLogInFailure("Alice", "198.51.100." + std::to_string(i));
  EXPECT_EQ(LogInCostFor("Alice", "203.0.113.1").lockedSeconds, kLockSeconds);
  Later(kLockSeconds);
  EXPECT_EQ(LogInCostFor("Alice", "203.0.113.1").lockedSeconds, 0);
  NoteLogInSuccess("alice");
  const LogInCost cleared = LogInCostFor("Alice", "203.0.113.1");
  EXPECT_EQ(cleared.waitSeconds + cleared.lockedSeconds, 0);
}

TEST_F(LogInGuard, AClockSetBackNeitherForgetsNorLengthensAWait) {
  NoteLogInFailure("Alice", "192.0.2.7");
  NoteLogInFailure("Alice", "192.0.2.7");
  Later(-3600);
  EXPECT_EQ(LogInCostFor("Alice", "").waitSeconds, 2);
  Later(24 * 3600 + 3601);
  EXPECT_EQ(LogInCostFor("Alice", "192.0.2.7").waitSeconds, 0);  // forgotten after a day
}

TEST_F(LogInGuard, TheFileKeepsItsLinesAndSkipsBrokenOnes) {
  const std::vector<GuardEntry> entries = {{'N', 3, 1798800000, "ALICE LIDDELL"}, {'A', 1, 1798800001, "::1"}};
  EXPECT_EQ(DecodeGuardEntries(EncodeGuardEntries(entries)), entries);
  EXPECT_EQ(DecodeGuardEntries("N\t1\t5\tBOB\nX\t1\t5\tBOB\nA\tx\t5\t::1\nA\t1\t5\t\nN\t2\t7"),
            (std::vector<GuardEntry>{{'N', 1, 5, "BOB"}}));
}

}  // namespace
