/*
 * Checks the guard on two levels. The rule tests hand entries and a fixed time straight to the
 * functions, so exact waits can be compared without a file or a clock. The LogInGuard fixture
 * tests go through the real file with the simulated clock that ShellTest provides, moved on by
 * Later instead of sleeping. A last test covers the text form of the entries alone.
 */
#include "shell/log_in_guard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/shell_test_fixture.h"

namespace {

using Kind = TryVerdict::Kind;
constexpr int64_t kSecond = 1000;
// An arbitrary moment passed as `now`; it need not match the fixture's clock, as no test uses
// both.
constexpr int64_t kT0 = int64_t{1798800000} * 1000;

class LogInGuard : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Set after the base's SetUp, so each test starts from the same known time.
    sys.SetClock(2027, 1, 1, 12, 0, 0);
  }
  void Later(int64_t ms) { sys.StepWallClock(ms); }
  // A wrong try granted and counted (the password is wrong).
  void Fail(const std::string& name, const std::string& address) {
    // Being granted is what counts the failure, so no password is involved. It needs any earlier
    // wait to be over, hence the Later calls between failures.
    ASSERT_EQ(TakeLogInTry(name, address).kind, Kind::Granted) << name << " from " << address;
  }
};

TEST_F(LogInGuard, EachFailureDoublesTheWaitUpToAMinute) {
  // The index is the number of failures. The step from 32 to 60 is where doubling would give 64
  // and the cap takes over.
  const int64_t waits[] = {0, 1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (int failures = 0; failures < 10; ++failures)
    EXPECT_EQ(WaitAfterFailures(failures), waits[failures] * kSecond);
}

// The rules on entries, case by case: what a try at ALICE from 192.0.2.7
// is told.
TEST(LogInGuardRules, WhatATryIsTold) {
  // The rules take finished name keys, so the name is written here as its key and not as a caller
  // might type it.
  const std::string name = "ALICE", here = "192.0.2.7";
  // The waits follow from the entries: two failures a second ago leave 2000 - 1000 = 1000 ms. A
  // capped name last tried 60 s ago leaves 840 s, over a minute and so Refused, not Wait. In the
  // refused-for-the-day case the address's failure is 5 ms short of an hour old, so it still
  // counts, and the wait is the N entry's whole day plus 1 ms.
  struct Case {
    const char* what;
    std::vector<GuardEntry> entries;
    Kind kind;
    int64_t waitMs;
  } cases[] = {
      {"nothing known", {}, Kind::Granted, 0},
      {"the address failed twice a second ago", {{'A', 2, kT0 - 1000, here, ""}}, Kind::Wait, 1000},
      {"the name failed at it twice from here", {{'P', 2, kT0, here, name}}, Kind::Wait, 2000},
      {"the name failed often from elsewhere, under the cap", {{'N', kNameFailuresPerDay - 1, kT0, "", name}},
       Kind::Granted, 0},
      {"the name is past its cap, this address is clean: spaced",
       {{'N', kNameFailuresPerDay, kT0 - 60 * kSecond, "", name}}, Kind::Refused, kCappedNameSpacingMs - 60 * kSecond},
      {"past the cap, a clean address once the spacing is over",
       {{'N', kNameFailuresPerDay, kT0 - kCappedNameSpacingMs, "", name}}, Kind::Granted, 0},
      {"past the cap, an address that failed: refused for the day",
       {{'N', kNameFailuresPerDay, kT0, "", name}, {'A', 1, kT0 - 3600 * kSecond + 5, here, ""}}, Kind::Refused,
       24 * 3600 * kSecond + 1},
      {"past the cap, the owner's own place: let in",
       {{'N', 1000, kT0, "", name}, {'K', 1, kT0 - 86400 * kSecond, here, name}}, Kind::Granted, 0},
      {"the owner's own place that failed: its own wait only",
       {{'N', 1000, kT0, "", name}, {'K', 1, kT0, here, name}, {'P', 1, kT0, here, name}}, Kind::Wait, 1000},
      {"a failure in the future (a clock set back) counts as now", {{'A', 3, kT0 + 3600 * kSecond, here, ""}},
       Kind::Wait, 4000},
  };
  for (const Case& c : cases) {
    // JudgeTry leaves the entries as they are, so each case stands by itself.
    const TryVerdict verdict = JudgeTry(c.entries, name, here, kT0);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.waitMs, c.waitMs) << c.what;
  }
}

TEST(LogInGuardRules, ATryIsCountedBeforeItsCheckAndGivenBackWhenRight) {
  std::vector<GuardEntry> entries;
  EXPECT_EQ(TakeTry(entries, "ALICE", "192.0.2.7", kT0).kind, Kind::Granted);
  // A second caller at the same moment waits as the first would after a
  // failure, whatever the first's password turns out to be.
  EXPECT_EQ(TakeTry(entries, "ALICE", "192.0.2.7", kT0).kind, Kind::Wait);
  // Bob has no failures of his own; the A entry made by Alice's try holds him back.
  EXPECT_EQ(TakeTry(entries, "BOB", "192.0.2.7", kT0).kind, Kind::Wait);
  // From a new address only the N entry is shared, and its count of 2 is far below the cap.
  EXPECT_EQ(TakeTry(entries, "ALICE", "198.51.100.1", kT0).kind, Kind::Granted);
  GiveBackTry(entries, "ALICE", "198.51.100.1", kT0);
  // The vector's order matters in this comparison. The second address's A and P entries are gone
  // again, N is back from 2 to 1, and K comes last because it was added last.
  EXPECT_EQ(entries, (std::vector<GuardEntry>{{'A', 1, kT0, "192.0.2.7", ""},
                                              {'P', 1, kT0, "192.0.2.7", "ALICE"},
                                              {'N', 1, kT0, "", "ALICE"},
                                              {'K', 1, kT0, "198.51.100.1", "ALICE"}}));
}

TEST(LogInGuardRules, AFullGuardTakesNoNewEntriesButTheOwnersPlaceGoesOn) {
  std::vector<GuardEntry> entries;
  entries.push_back({'K', 1, kT0, "192.0.2.7", "ALICE"});
  // Distinct addresses, so that each is an entry of its own and the vector is exactly full.
  for (std::size_t i = entries.size(); i < kGuardEntriesMax; ++i)
    entries.push_back({'A', 1, kT0 - 10 * kSecond, "10." + std::to_string(i), ""});
  // Bob's try would need three new entries and his address is not known, so it is turned away.
  EXPECT_EQ(TakeTry(entries, "BOB", "203.0.113.1", kT0).kind, Kind::Busy);
  // Alice's try finds no room for A, P or N either, but the K entry lets it through uncounted, as
  // the unchanged size shows.
  EXPECT_EQ(TakeTry(entries, "ALICE", "192.0.2.7", kT0).kind, Kind::Granted);
  EXPECT_EQ(entries.size(), kGuardEntriesMax);
  EXPECT_EQ(entries.front(), (GuardEntry{'K', 1, kT0, "192.0.2.7", "ALICE"})) << "a live entry is never evicted";
  // Forgetting makes room: the addresses' failures go after an hour.
  ForgetOld(entries, kT0 + 3600 * kSecond);
  // The failures are 3610 s old by now, past their hour; the K entry has 90 days and remains.
  EXPECT_EQ(entries.size(), 1u);
}

TEST(LogInGuardRules, NewNamesAreCountedPerAddressAndInAllForAnHour) {
  std::vector<GuardEntry> entries;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TakeNewName(entries, "192.0.2.7", 3, 5, kT0).kind, Kind::Granted);
  const TryVerdict fourth = TakeNewName(entries, "192.0.2.7", 3, 5, kT0 + 60 * kSecond);
  EXPECT_EQ(fourth.kind, Kind::Refused);
  // 60 s of the hour have passed, which leaves 3540 s, and 1 ms more because an entry exactly an
  // hour old is still kept.
  EXPECT_EQ(fourth.waitMs, 3540 * kSecond + 1);
  EXPECT_EQ(fourth.why, "3 new names from the address this hour");
  EXPECT_EQ(TakeNewName(entries, "198.51.100.1", 3, 5, kT0).kind, Kind::Granted);
  EXPECT_EQ(TakeNewName(entries, "203.0.113.1", 3, 5, kT0).kind, Kind::Granted);
  // This address has made no names, so it is the total of 3 + 1 + 1 that refuses it.
  EXPECT_EQ(TakeNewName(entries, "203.0.113.9", 3, 5, kT0).why, "5 new names this hour");
  // The entries kept the time of the first name, so one second past the hour both counts are gone.
  ForgetOld(entries, kT0 + 3601 * kSecond);
  EXPECT_EQ(TakeNewName(entries, "192.0.2.7", 3, 5, kT0 + 3601 * kSecond).kind, Kind::Granted);
  // A limit of 0: no new names at all, for an hour at a time.
  std::vector<GuardEntry> none;
  // No hour has begun, so the wait is a plain hour without the extra millisecond.
  EXPECT_EQ(TakeNewName(none, "192.0.2.7", 0, 5, kT0).waitMs, 3600 * kSecond);
  EXPECT_EQ(TakeNewName(none, "192.0.2.7", 3, 0, kT0).why, "0 new names this hour");
  EXPECT_TRUE(none.empty());
}

TEST_F(LogInGuard, TheFileKeepsTheCountsAndTheSysopLiftsThem) {
  Fail("Alice", "192.0.2.7");
  EXPECT_EQ(TakeLogInTry("alice", "192.0.2.7").kind, Kind::Wait);
  // The preview counts nothing; Bob waits only because his address has just failed at Alice's
  // name.
  EXPECT_EQ(PreviewLogInTry("Bob", "192.0.2.7").kind, Kind::Wait);
  Later(1000);
  Fail("ALICE", "192.0.2.7");
  // Two failures now, so the next try needs 2000 ms where the first needed 1000.
  Later(2000);
  Fail("Alice", "192.0.2.7");
  int lifted = 0;
  std::string problem;
  // The N entry holds no address, so lifting the address leaves the name's count of 3 in place for
  // the second lift.
  ASSERT_TRUE(LiftGuard("192.0.2.7", lifted, problem)) << problem;
  EXPECT_EQ(lifted, 2);  // the address's failures and the name's from it
  EXPECT_EQ(TakeLogInTry("Bob", "192.0.2.7").kind, Kind::Granted);
  // Bob's entries carry another name, so they stay and make up the three read back below.
  ASSERT_TRUE(LiftGuard("alice", lifted, problem));
  EXPECT_EQ(lifted, 1);  // the name's count of the day
  std::vector<GuardEntry> entries;
  ASSERT_TRUE(ReadGuard(entries, problem));
  EXPECT_EQ(entries.size(), 3u);  // Bob's try: A, P, N
}

TEST_F(LogInGuard, AGuardThatCannotBeReadRefusesEveryTry) {
  // 20000 * 300 = 6000000 bytes is over the 5140000 that ReadGuard accepts. The temporary stream
  // closes at the end of the statement, so the file is complete before the try.
  std::ofstream(kLogInGuardName) << std::string(kGuardEntriesMax * 300, 'x');
  const TryVerdict verdict = TakeLogInTry("Alice", "192.0.2.7");
  EXPECT_EQ(verdict.kind, Kind::Busy);
  EXPECT_NE(verdict.why.find("larger than"), std::string::npos) << verdict.why;
}

TEST(LogInGuardFile, TheFileKeepsItsLinesAndSkipsBrokenOnes) {
  const std::vector<GuardEntry> entries = {{'N', 3, 1798800000123, "", "ALICE LIDDELL"},
                                           {'A', 1, 1798800001000, "::1", ""},
                                           {'K', 2, 5, "::1", "ALICE LIDDELL"},
                                           {'T', 9, 5, "*", ""}};
  // The samples cover an address with colons, a name with a space, both kinds of empty field and a
  // time that is not a whole second.
  EXPECT_EQ(DecodeGuardEntries(EncodeGuardEntries(entries)), entries);
  // Each broken line fails a different check, and the good one before them must survive. The last
  // has a name of 300 bytes, which makes the line longer than 256.
  EXPECT_EQ(DecodeGuardEntries("N\t1\t5\t\tBOB\n"       // kept
                               "X\t1\t5\t\tBOB\n"       // no such kind
                               "A\tx\t5\t::1\t\n"       // not a number
                               "A\t1\t5\t\t\n"          // an address's entry with no address
                               "N\t1\t5\t::1\tBOB\n"    // a name's entry with an address
                               "P\t1\t5\t::1\t\n"       // a pair without its name
                               "N\t2\t7\t\n"            // cut short
                               "N\t1\t5\t\tBOB\tX\n"    // a sixth field
                               "N\t1\t5\t\t" + std::string(300, 'B') + "\n"),
            (std::vector<GuardEntry>{{'N', 1, 5, "", "BOB"}}));
}

}  // namespace
