#include "sysop/league_setup.h"

#include <gtest/gtest.h>

namespace sysop {
namespace {

league::LeagueConfig Parsed(const std::string& text) {
  std::vector<league::ConfigProblem> problems;
  league::LeagueConfig config = league::ParseLeagueConfig(text, problems);
  EXPECT_TRUE(problems.empty()) << problems.front().what;
  return config;
}

// The lines binkd is started on: each link's node line with its session
// password (a filebox as the node's outbox), the exec line, and bindaddr
// only for a board named by its IP address.
TEST(LeagueBinkdConf, HoldsWhatBinkdNeedsToStartAndEachLink) {
  const league::LeagueConfig hub = Parsed(
      "[League]\nName=L\nId=QL1\nAddress=777:1/1\nBoard=Hub \"One\"\nCoordinator=777:1/1\nInbound=/m/in\n"
      "Insecure=/m/in-insecure\nMail=/m\nHost=127.0.0.1:4001\n"
      "[Board 777:1/2]\nName=Second\nKey=second-secret-123456\nOutbox=/m/box/to-777-1-2\nSession=pw2\nHost=b.example:4002\n"
      "[Board 777:1/3]\nName=Third\nKey=third-secret-1234567\nFlow=/m/outbound\nSession=pw3\n");
  EXPECT_EQ(LeagueBinkdConf(hub, "/bbs/door one", "/usr/bin/quabbler-sysop"),
            "# binkd.conf of 777:1/1 \"Hub One\" for the league QL1 (tried on binkd 1.1a-115)\n"
            "domain fidonet /m/outbound 777\n"
            "address 777:1/1@fidonet\n"
            "sysname \"Hub One\"\nlocation \"Unknown\"\nsysop \"Sysop\"\nnodeinfo 115200,TCP,BINKP\n"
            "iport 4001\nbindaddr 127.0.0.1\n"
            "inbound /m/in\ninbound-nonsecure /m/in-insecure\ntemp-inbound /m/temp\nlog /m/binkd.log\n"
            "node 777:1/2@fidonet b.example:4002 pw2 - /m/box/to-777-1-2\n"
            "node 777:1/3@fidonet - pw3\n"
            "exec \"/usr/bin/quabbler-sysop --dir '/bbs/door one' league event\" *.qlp\n");
  const league::LeagueConfig named = Parsed(
      "[League]\nName=L\nId=QL1\nAddress=777:1/1\nBoard=Hub\nCoordinator=777:1/1\nInbound=/m/in\nMail=/m\n"
      "Host=hub.example.org:24554\n");
  EXPECT_EQ(LeagueBinkdConf(named, "/d", "/t").find("bindaddr"), std::string::npos);
}

}  // namespace
}  // namespace sysop
