#include "league/league_door.h"

#include <gtest/gtest.h>

#include "shell/shell_test_fixture.h"
#include "shell/top_ten.h"

namespace league {
namespace {

class LeagueDoor : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteScreens();
    WriteBytes("QW19.Ans", "<QW19>");
    TopTenTable table{};
    table[0] = {"ANN", 900};
    table[1] = {"BOB", 7};
    const auto bytes = EncodeTopTen(table);
    WriteBytes(kTopTenName, std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override {
    // The hook is global and outlives the test, so it is cleared lest a later test draw the league
    // page.
    LeagueTopTenHook = nullptr;
    ShellTest::TearDown();
  }
};

TEST_F(LeagueDoor, TheBoardsTopTenIsFollowedByTheLeaguesWithEachCallersBoard) {
  // Address= equals Coordinator=, so this board is the coordinator, and its own two callers fill
  // the table without a packet from anyone.
  WriteBytes("League.Ini",
             "[League]\nName=Test League\nId=QL1\nAddress=777:1/1\nBoard=Hub\nCoordinator=777:1/1\nInbound=in\n");
  // A fixed time makes the "as of" row predictable.
  LeagueTopTenHook = [] { return ShowLeagueTopTenAt(1798761600); };  // 2027-01-01T00:00:00Z
  TypeKeys("xx");
  ShowTopTen();
  std::string league = "<QW19>\x1b[8;35H\x1b[0;1;33mTest League\x1b[10;1H\x1b[0;1m";
  for (int place = 1; place <= 10; ++place) {
    league += place % 2 ? "\x1b[41m" : "\x1b[42m";
    league += place == 10 ? "10 " : " " + std::to_string(place) + " ";
    // After the place come the score in 11 columns, the name in 28 and the board in 32, with a
    // space between them: 11 + 1 + 28 + 1 + 32 = 73, the blanks of an empty place.
    if (place == 1) league += "        900 ANN                          Hub                             \r\n";
    else if (place == 2) league += "          7 BOB                          Hub                             \r\n";
    else league += std::string(73, ' ') + "\r\n";
  }
  const std::string sent = Sent();
  ASSERT_TRUE(sent.starts_with("<QW5>")) << sent;
  // The coordinator's table is made as it is shown.
  league += "\x1b[20;23H\x1b[0;36mThe table as of 2027-01-01 00:00 UTC";
  // The time text is 36 characters long, so it starts at (80 - 36) / 2 + 1 = column 23. "<QW6>" at
  // the end shows that the shell goes on after the league page.
  EXPECT_EQ(sent.substr(sent.find("<QW19>")), league + "\x1b[0m<QW6>");
}

TEST_F(LeagueDoor, ABoardWithoutLeagueIniShowsItsTopTenAsBefore) {
  TypeKeys("xx");
  ShowTopTen();
  const std::string before = Sent();
  LeagueTopTenHook = ShowLeagueTopTen;
  ShowTopTen();
  // Sent with an offset gives only what the second showing added, which must match the first byte
  // for byte.
  EXPECT_EQ(Sent(before.size()), before);
  EXPECT_TRUE(before.ends_with("\r\n<QW6>")) << before;
  EXPECT_FALSE(ShowLeagueTopTenAt(0));
}

TEST_F(LeagueDoor, ABrokenLeagueIniIsLoggedOnceAndLeavesThePageOut) {
  WriteBytes("League.Ini", "[League]\nName=Test League\n[League]\nId=QL1\n");
  // Two showings and a send all meet the same broken file, yet only the first may log it.
  EXPECT_FALSE(ShowLeagueTopTenAt(0));
  EXPECT_FALSE(ShowLeagueTopTenAt(0));
  SendLeagueAfterCall();
  const std::string log = ReadBytes("Quabbler.Log");
  const std::string line = "League: League.Ini: [League] stands twice (lines 1 and 3) (fix: keep one [League] section";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // Searching from one character past the first match must find nothing.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  // Another problem is logged anew.
  WriteBytes("League.Ini", "[League]\nName=Test League\n");
  EXPECT_FALSE(ShowLeagueTopTenAt(0));
  EXPECT_NE(ReadBytes("Quabbler.Log").find("League: League.Ini: [League] has no Id="), std::string::npos);
}

}  // namespace
}  // namespace league
