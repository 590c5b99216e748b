// Every level of the default levels file played to its completion box, the
// way a caller would: the keys of maps/levelN.walk pressed one by one with
// their pauses, critters and all, through PlayLevel on the virtual clock.
// The format of the walkthroughs is described in maps/README.md.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "testing/game_test_fixture.h"
#include "testing/walk_file.h"
#include "program/play_level.h"
#include "search/dead_end_watch.h"
#include "search/level_search.h"
#include "shell/levels.h"
#include "shell/user_base.h"

namespace {

constexpr int16_t kFirstGuardedLevel = 3;
constexpr uint32_t kJitterSeeds = 8;
constexpr int kJitterMs = 50;

// Reads a walkthrough; a line it cannot read is a test failure.
std::vector<WalkStep> ReadWalk(const std::filesystem::path& path) {
  std::vector<std::string> problems;
  std::vector<WalkStep> steps = ReadWalkFile(path, problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  return steps;
}

// The dead-end watch, keeping a copy of the run as it stood after each
// step's moves: a run that ended the program is gone, and the copy tells
// where it was.
class WatchKeepingTheRun final : public DeadEndWatch {
 public:
  void AfterMoves(LevelRun& played) override {
    DeadEndWatch::AfterMoves(played);
    seen = played;
  }
  std::optional<LevelRun> seen;
};

class WalkthroughTest : public GameTest {
 protected:
  WalkthroughTest() {
    LoadShippedLevels();
    CallerName = "Test Caller";
    if (!FindUser()) AddUser();
    UserRecord.ShowMessages = 1;
  }

  WatchKeepingTheRun deadEnds;

  static std::filesystem::path Source() { return QUABBLER_SOURCE_DIR; }

  // Plays `level` with the walkthrough's keys; the result tells how it ended.
  std::string Play(int16_t level, const std::vector<WalkStep>& steps, uint64_t firstKeyMs = 500) {
    // The play screen is drawn at once; the first key comes a moment later.
    uint64_t at = fake.elapsedMs + firstKeyMs;
    // Each play is a call of its own: a fresh hour, and the silence starts now.
    DoorTimeLimit = 60;
    ComputeEndTime();
    LastKeyTick = TickCount();
    for (const WalkStep& step : steps) {
      if (step.key != 0) fake.PressKeyAt(at, static_cast<uint8_t>(step.key));
      at += step.pauseMs;
    }
    // The key that leaves the completion box, long after the last command.
    fake.PressKeyAt(at + 10000, ' ');
    fake.serial.sent.clear();
    deadEnds.seen.reset();
    try {
      run = PlayLevel(level, run.Output(), run.SysopMaps(), run.Frames, deadEnds);
    } catch (const platform::ExitCalled& exit) {
      const LevelRun& run = deadEnds.seen ? *deadEnds.seen : this->run;
      std::string critters;
      for (int slot = 1; slot <= kCritterSlots; ++slot)
        if (run.Map.Critter(slot).Present())
          critters += " (" + std::to_string(run.Map.Critter(slot).Column()) + ", " +
                      std::to_string(run.Map.Critter(slot).Row()) + ")";
      return "the program ended with code " + std::to_string(exit.code) + " at figure (" +
             std::to_string(run.FigureColumn) + ", " + std::to_string(run.FigureRow) + ") on \"" +
             run.Map.MapTitle() + "\", health " + std::to_string(run.Health) + ", ammo " + std::to_string(run.Ammo) +
             ", critters at" + critters;
    }
    if (run.Dead)
      return "the figure died at (" + std::to_string(run.FigureColumn) + ", " + std::to_string(run.FigureRow) + ") on \"" +
             run.Map.MapTitle() + "\"";
    if (!run.LevelComplete) return "the run ended without the goal";
    if (fake.serial.sent.find("\xB3 Level Complete!    oo    \xB3") == std::string::npos)
      return "no completion box";
    return "complete";
  }
};

TEST_F(WalkthroughTest, ReadsKeysAndPauses) {
  const std::filesystem::path path = "sample.walk";
  std::ofstream(path) << "# a comment\n\nright 1200\n  jumpright 4000   # the pond\nwait 700\nshootleft 300\n";
  const std::vector<WalkStep> steps = ReadWalk(path);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].key, '6');
  EXPECT_EQ(steps[0].pauseMs, 1200u);
  EXPECT_EQ(steps[1].key, '9');
  EXPECT_EQ(steps[2].key, 0);
  EXPECT_EQ(steps[2].pauseMs, 700u);
  EXPECT_EQ(steps[3].key, ',');
}

TEST_F(WalkthroughTest, EveryLevelIsPlayedToItsCompletionBox) {
  for (int16_t level = 1; level <= LevelCount; ++level) {
    const std::filesystem::path path = Source() / "maps" / ("level" + std::to_string(level) + ".walk");
    SCOPED_TRACE(path.filename().string());
    const std::vector<WalkStep> steps = ReadWalk(path);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(Play(level, steps), "complete");
    const int hits = Count(fake.serial.sent, "Ouch!");
    // From level 3 on the critters guard the way: a good caller takes a hit
    // and still wins.
    if (level >= kFirstGuardedLevel) {
      EXPECT_GE(hits, 1) << "the walkthrough takes no hit";
    }
    // The completion moved the caller on to the next level.
    EXPECT_EQ(UserRecord.CurrentLevel, level == LevelCount ? 1 : level + 1);
  }
}

TEST_F(WalkthroughTest, EachLevelTakesAtMostFourMinutesAndAllTwenty) {
  uint64_t all = 0;
  for (int16_t level = 1; level <= LevelCount; ++level) {
    uint64_t ms = 0;
    for (const WalkStep& step : ReadWalk(Source() / "maps" / ("level" + std::to_string(level) + ".walk")))
      ms += step.pauseMs;
    EXPECT_LE(ms, 4u * 60 * 1000) << "level " << level;
    all += ms;
  }
  EXPECT_LE(all, 20u * 60 * 1000);
}

TEST_F(WalkthroughTest, TheFirstWalkthroughStandsSlowerAndFasterKeys) {
  // Level 1 is the one end-to-end tests play with real pauses, so it must
  // not hang on exact timing: every pause stretched by half, or cut to the
  // time the command takes plus a little, still finishes it.
  const std::vector<WalkStep> steps = ReadWalk(Source() / "maps" / "level1.walk");
  for (int percent : {80, 150}) {
    SCOPED_TRACE(std::to_string(percent) + "% of every pause");
    std::vector<WalkStep> scaled = steps;
    for (WalkStep& step : scaled) step.pauseMs = step.pauseMs * static_cast<uint64_t>(percent) / 100;
    ResetRun(run);
    EXPECT_EQ(Play(1, scaled), "complete");
  }
}

TEST_F(WalkthroughTest, WalkthroughsDoNotHangOnTheCrittersTiming) {
  // A real caller's keys never come on the millisecond: started a little
  // later (the critters are then elsewhere) and with every pause a little
  // longer, each walkthrough still finishes its level.
  for (int16_t level = 1; level <= LevelCount; ++level) {
    const std::vector<WalkStep> steps = ReadWalk(Source() / "maps" / ("level" + std::to_string(level) + ".walk"));
    for (const auto& [firstKeyMs, percent] : {std::pair{900, 100}, std::pair{1300, 110}, std::pair{650, 105}}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", first key at " + std::to_string(firstKeyMs) + " ms, " +
                   std::to_string(percent) + "% pauses");
      std::vector<WalkStep> scaled = steps;
      for (WalkStep& step : scaled) step.pauseMs = step.pauseMs * static_cast<uint64_t>(percent) / 100;
      ResetRun(run);
      EXPECT_EQ(Play(level, scaled, static_cast<uint64_t>(firstKeyMs)), "complete");
    }
  }
}

TEST_F(WalkthroughTest, WalkthroughsStandKeysEarlyOrLate) {
  // A good caller's timing is not exact to the millisecond: with every key
  // (the first one too) moved early or late by up to 50 ms at random, each
  // walkthrough still finishes its level. The seeds are fixed, so a failure
  // comes back. For the author: QUABBLER_JITTER_MS tries a larger shift.
  const char* wider = std::getenv("QUABBLER_JITTER_MS");
  const int jitterMs = wider ? std::atoi(wider) : kJitterMs;
  for (int16_t level = 1; level <= LevelCount; ++level) {
    const std::vector<WalkStep> steps = ReadWalk(Source() / "maps" / ("level" + std::to_string(level) + ".walk"));
    for (uint32_t seed = 1; seed <= kJitterSeeds; ++seed) {
      SCOPED_TRACE("level " + std::to_string(level) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed * 7919u + static_cast<uint32_t>(level));
      std::uniform_int_distribution<int> shift(-jitterMs, jitterMs);
      // Each key's moment moves; the moments after it stay where they were.
      std::vector<WalkStep> moved = steps;
      int previous = 0;
      for (WalkStep& step : moved) {
        const int now = shift(random);
        step.pauseMs = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(step.pauseMs) - now + previous));
        previous = now;
      }
      ResetRun(run);
      EXPECT_EQ(Play(level, moved, static_cast<uint64_t>(500 + shift(random))), "complete");
    }
  }
}

}  // namespace
