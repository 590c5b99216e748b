/*
 * Runs the bulletin builder on real files from the shared fixture and compares the bytes it
 * leaves. One test covers full output in both forms, the other the case without templates.
 */
#include "league/league_bulletins.h"

#include <gtest/gtest.h>

#include "league/league_test_fixture.h"

namespace league {
namespace {

class LeagueBulletins : public LeagueFiles {};

TEST_F(LeagueBulletins, AreTheTemplateTheLeagueNameAndTenLinesOfCallersWithTheirBoards) {
  WriteBytes("QW20.Txt", "Top\r\n");
  WriteBytes("QW20.Ans", "\x1b[2JTop\r\n");
  LeagueView view;
  // The second name is longer than its column, so the row expected below ends after 32 characters,
  // at "thi".
  view.boards = {{"777:1/1", "Hub", kMonday, false, 1}, {"777:1/2", "A board name far longer than thirty-two", 0, true, 1}};
  view.top = {{"777:1/2", "BOB", 1000}, {"777:1/1", "BOB", -7}};
  ASSERT_TRUE(BuildLeagueBulletins(Config(CoordinatorIni()), view));
  const std::string rows =
      " 1        1000 BOB                          A board name far longer than thi\r\n"
      " 2          -7 BOB                          Hub                             \r\n";
  // A place without a caller shows its number and 74 blanks, 76 characters plus the line end.
  const std::string empty = std::string(" 3") + std::string(74, ' ') + "\r\n";
  const std::string text = ReadBytes("QW_League.Txt");
  const std::string head =
      "Top\r\nTest League\r\n\r\n #       Score Name                         Board\r\n"
      "-- ----------- ---------------------------- --------------------------------\r\n";
  EXPECT_EQ(text.substr(0, head.size() + rows.size() + empty.size()), head + rows + empty);
  // Ten rows of 78 bytes must follow the heading even though the view holds two callers.
  EXPECT_EQ(text.size(), head.size() + 10 * 78u);
  const std::string ansi = ReadBytes("QW_League.Ans");
  // Cutting at 78 splits the two rows, so each is expected right behind its own colour code.
  EXPECT_NE(ansi.find("\x1b[41m" + rows.substr(0, 78) + "\x1b[42m" + rows.substr(78)), std::string::npos);
  EXPECT_TRUE(ansi.ends_with("\r\n\x1b[0m"));
}

TEST_F(LeagueBulletins, WithoutATemplateLeaveTheirBulletinAlone) {
  WriteBytes("QW_League.Txt", "old");
  EXPECT_FALSE(BuildLeagueBulletins(Config(CoordinatorIni()), LeagueView{}));
  EXPECT_EQ(ReadBytes("QW_League.Txt"), "old");
}

}  // namespace
}  // namespace league
