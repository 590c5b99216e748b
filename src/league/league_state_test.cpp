#include "league/league_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "league/league_test_fixture.h"
#include "league/send.h"
#include "league/toss.h"

namespace league {
namespace {

Digest Filled(uint8_t byte) {
  Digest digest{};
  digest.fill(byte);
  return digest;
}

// A state with something in every field, so that a cut falls in each.
LeagueState Full() {
  LeagueState state;
  state.lastSequence = 77;
  state.lastSnapshot = Filled(1);
  state.senders = {{"777:1/2", 12, Filled(2)}, {"777:1/3", 13, Filled(3)}};
  state.boards = {{"777:1/2", "Second", kMonday - 60, 4, {{"ANN", 40}, {"BOB", 30}}, true},
                  {"777:1/3", "Third", kMonday - 90, 1, {{"CY", 5}}, false}};
  state.haveTable = true;
  state.ten = {{"777:1/2", "ANN", 40}, {"777:1/3", "CY", 5}};
  state.merged = {Filled(4), Filled(5)};
  state.untold = 2;
  state.logMark = 4096;
  state.lastSentAt = kMonday - 30;
  state.tableTime = kMonday - 20;
  state.own = {11, kMonday - 10, kMonday - 5, "a broken caller"};
  state.refusedAt = kMonday - 3;
  state.refusal = "777:1/3: bytes past its end";
  state.acks = {{"777:1/2", {12, kMonday - 2, 0, ""}}, {"777:1/3", {0, 0, kMonday - 1, "another key"}}};
  return state;
}

class LeagueStateFile : public LeagueFiles {};

// A valid League.Dat cut at every length: reading never crashes and never
// invents a state (a damaged file reads as nothing, with its name), and
// neither a send nor a toss writes over it.
TEST_F(LeagueStateFile, ALeagueDatCutAtEveryLengthIsDamagedAndLeftAsItIs) {
  const LeagueState full = Full();
  ASSERT_FALSE(WriteLeagueState(full));
  const std::string bytes = ReadBytes(kStateName);
  const LeagueConfig config = Config(CoordinatorIni());
  WriteTopTen({{"ANN", 40}});
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const std::string cut = bytes.substr(0, length);
    WriteBytes(kStateName, cut);
    LeagueState state;
    state.lastSequence = 1;  // whatever was there before goes
    std::string why;
    ASSERT_EQ(ReadLeagueState(state, why), StateRead::Broken) << length;
    EXPECT_EQ(why, "League/League.Dat is damaged") << length;
    EXPECT_EQ(state, LeagueState{}) << length;

    const SendReport send = SendLeague(config, kMonday, SendOptions{});
    EXPECT_EQ(send.packets, 0) << length;
    EXPECT_EQ(send.problems, std::vector<std::string>{"League/League.Dat is damaged"}) << length;
    EXPECT_EQ(TossLeague(config, kMonday).failure, "League/League.Dat is damaged") << length;
    EXPECT_EQ(ReadBytes(kStateName), cut) << length;
  }
  EXPECT_TRUE(Files("box").empty());
  EXPECT_TRUE(Files("outbound").empty());

  WriteBytes(kStateName, bytes);
  LeagueState state;
  std::string why;
  ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
  EXPECT_EQ(state, full);
}

}  // namespace
}  // namespace league
