/*
 * Checks what ParseLeagueConfig makes of League.Ini texts: the values it reads, the problems it
 * reports and the code page of the names it keeps. The texts come from the fixture's
 * CoordinatorIni and MemberIni, and nearly every faulty one is made from these by a single edit,
 * so a case shows what that edit alone causes. Changing the fixture's wording or its order of
 * lines can therefore break cases here, above all those that expect line numbers.
 */
#include "league/league_config.h"

#include <gtest/gtest.h>

#include "league/league_test_fixture.h"

namespace league {
namespace {

class LeagueConfigTest : public LeagueFiles {};

TEST_F(LeagueConfigTest, ReadsACoordinatorAndAMember) {
  const LeagueConfig hub = Config(CoordinatorIni());
  EXPECT_TRUE(hub.IsCoordinator());
  EXPECT_EQ(hub.name, "Test League");
  EXPECT_EQ(hub.expireDays, 14);
  // ASSERT stops the test here if a link is missing, since links[1] below would otherwise read
  // past the end.
  ASSERT_EQ(hub.links.size(), 2u);
  // The third board's section is written with lower-case section and key names ("name=", "key=",
  // "flow="), so these lines also check that their case does not matter.
  EXPECT_EQ(hub.links[1].name, "Third");
  EXPECT_EQ(hub.links[1].key, "third-secret-1234567");
  EXPECT_EQ(hub.links[1].flow, Absolute("outbound"));
  const LeagueConfig member = Config(MemberIni());
  EXPECT_FALSE(member.IsCoordinator());
  EXPECT_EQ(member.key, "second-secret-123456");
  ASSERT_NE(member.Link(member.coordinator), nullptr);
  EXPECT_EQ(member.Link(member.coordinator)->outbox, Absolute("box"));
}

TEST_F(LeagueConfigTest, NamesEachProblemWithItsFix) {
  const std::string member = MemberIni();
  const std::string hub = CoordinatorIni();
  // Replaces the first occurrence only. If the fixture no longer holds `from`, find gives npos and
  // replace throws std::out_of_range, so a stale case fails instead of testing the unedited text.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = member;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string text;
    const char* problem;
    const char* fix;
  } cases[] = {
      {"[Other]\nA=b\n", "no [League] section", "add one"},
      {replaced("Id=QL1\n", ""), "[League] has no Id=", "Id=QL1"},
      {replaced("Address=777:1/2", "Address=777/2"), "Address \"777/2\" is not an FTN address", "zone:net/node"},
      {replaced("Key=second-secret-123456", "Key=short"), "Key is 5 characters long", "at least 16"},
      {replaced("Outbox=", "Flow=" + Absolute("outbound") + "\nOutbox="), "needs one of Outbox= and Flow=", "not both"},
      {replaced("[Board 777:1/1]\nOutbox=", "[Board 777:1/9]\nOutbox="), "no [Board 777:1/1] section", "Outbox="},
      {replaced("Board=Second", "Board=Sec\x1bond"), "Board holds a control character", "plain"},
      {replaced("Inbound=", "ExpireDays=soon\nInbound="), "ExpireDays=soon is not a number of days", "1 to 3650"},
      {"[League]\nwhat\n" + member.substr(9), "line 2: not a Key=Value line", "fix or remove"},
      {member + "[League]\nName=Other\n", "[League] stands twice (lines 1 and 11)", "keep one [League]"},
      {replaced("Inbound=", "Kye=x\nInbound="), "[League] (line 1) has an unknown key Kye=", "correct its spelling"},
      {replaced("Outbox=", "Outbx=x\nOutbox="), "[Board 777:1/1] (line 9) has an unknown key Outbx=", "Session="},
      {member + "[Leage]\n", "[Leage] (line 11) is not a section League.Ini takes", "[Board zone:net/node]"},
      {replaced("Coordinator=777:1/1\n", ""), "[League] has no Coordinator=", "Coordinator=777:1/1"},
      {replaced("Address=777:1/2", "Address=777:1/1"), "Address= and Coordinator= are both 777:1/1",
       "this board's own address in Address="},
      {hub.substr(0, hub.find("key=third")) + "key=second-secret-123456" + hub.substr(hub.find("\nflow=")),
       "[board 777:1/3] has the same Key= as [Board 777:1/2]", "a secret of its own"},
  };
  for (const auto& c : cases) {
    std::vector<ConfigProblem> problems;
    ParseLeagueConfig(c.text, problems);
    // Exactly one problem: a mistake must not draw further complaints after it. The message tests
    // for an empty list because front() may not be called on one.
    ASSERT_EQ(problems.size(), 1u) << c.problem << (problems.empty() ? "" : ": " + problems.front().what);
    EXPECT_EQ(problems[0].what.find(c.problem) != std::string::npos, true) << problems[0].what;
    EXPECT_NE(problems[0].fix.find(c.fix), std::string::npos) << problems[0].fix;
  }
}

TEST_F(LeagueConfigTest, NamesWrittenInUtf8AreKeptInCodePage437) {
  std::string text = CoordinatorIni();
  // 16 is the length of "Name=Test League", and 10 below that of "name=Third". The two UTF-8 bytes
  // of o-umlaut become the single byte 0x94, those of u-umlaut 0x81, and the three bytes of the
  // euro sign one question mark.
  text.replace(text.find("Name=Test League"), 16, "Name=K\xc3\xb6ln League");
  text.replace(text.find("name=Third"), 10, "name=M\xc3\xbcnster \xe2\x82\xac");  // no euro in code page 437
  const LeagueConfig config = Config(text);
  EXPECT_EQ(config.name, "K\x94ln League");
  EXPECT_EQ(config.links[1].name, "M\x81nster ?");
  EXPECT_EQ(Config(MemberIni()).board, "Second");
}

}  // namespace
}  // namespace league
