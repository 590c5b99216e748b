// The rules every default level keeps, from its survey: it can be won; a
// dead end is always told (the program's own test finds no way on there);
// and from level 3 on every critter's walk meets the route to the goal or
// guards a prize, and every prize can be reached.
#include "search/level_survey.h"

#include <filesystem>
#include <iostream>

#include "maps/map_store.h"
#include "search/dead_end_watch.h"
#include "testing/game_test_fixture.h"
#include "shell/levels.h"

namespace {

using namespace level_search;

constexpr int16_t kFirstLevelWithGuards = 3;

class LevelSurveyTest : public GameTest, public ::testing::WithParamInterface<int> {
 protected:
  LevelSurveyTest() {
    LoadShippedLevels();
    ComPort = 0;  // nobody on the line: the search's drawing stays local
    run.Settings().showMessages = false;  // the search plays with messages off
  }

  LevelReport Survey(int16_t level) {
    return SurveyLevel(run, [this] { return fake.elapsedMs; }, LevelOfTable(level));
  }
};

TEST_P(LevelSurveyTest, KeepsTheRulesOfTheDefaultLevels) {
  const int16_t level = static_cast<int16_t>(GetParam());
  ASSERT_LE(level, LevelCount);
  const LevelReport report = Survey(level);
  const std::string text = ReportText(run, report);
  SCOPED_TRACE(text);
  EXPECT_TRUE(report.finishable);
  EXPECT_TRUE(report.exhausted) << "the survey stopped at its bound";
  EXPECT_TRUE(report.unannounced.empty()) << "a dead end the program would not tell";
  EXPECT_GE(report.ammoOnWay, report.ammoNeeded);
  if (level < kFirstLevelWithGuards) return;
  for (const CritterFinding& c : report.critters)
    EXPECT_TRUE(c.meetsRoute || c.prizesGuarded > 0)
        << "critter " << c.slot << " of " << StoreImage(c.position).MapTitle() << " meets nothing";
  for (const PrizeFinding& p : report.prizes)
    EXPECT_TRUE(p.reachable) << "the prize at (" << p.column << ", " << p.row << ") of "
                             << StoreImage(p.position).MapTitle() << " cannot be reached";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSurveyTest, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

class LevelSurveyFindingsTest : public LevelSurveyTest {};

TEST_F(LevelSurveyFindingsTest, TellsWhatALevelAsks) {
  // Level 2, before the rules of the guarded levels: a shot for the bar, a
  // blob by the route, and two bonuses over the bridge out of reach.
  const LevelReport report = Survey(2);
  EXPECT_TRUE(report.finishable);
  EXPECT_GT(report.routeCommands, 0u);
  EXPECT_EQ(report.ammoNeeded, 1);
  int unreachable = 0;
  for (const PrizeFinding& p : report.prizes) unreachable += p.reachable ? 0 : 1;
  EXPECT_EQ(unreachable, 2);
  int meeting = 0;
  for (const CritterFinding& c : report.critters) meeting += c.meetsRoute ? 1 : 0;
  EXPECT_EQ(meeting, 1);
  // Shots wasted before the bar leave the goal out of reach: the survey
  // finds those states, and the program tells each.
  EXPECT_FALSE(report.deadEnds.empty());
  EXPECT_TRUE(report.unannounced.empty());
  const std::string text = ReportText(run, report);
  EXPECT_NE(text.find("UNREACHABLE bonus at (44, 6)"), std::string::npos) << text;
  EXPECT_NE(text.find("dead ends: "), std::string::npos) << text;
}

}  // namespace
