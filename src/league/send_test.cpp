#include "league/send.h"

#include <gtest/gtest.h>

#include "league/league_state.h"
#include "league/league_test_fixture.h"
#include "league/packet.h"

namespace league {
namespace {

class Send : public LeagueFiles {
 protected:
  static Packet Read(const std::string& path, const std::string& key) {
    const std::string bytes = ReadBytes(path);
    EXPECT_TRUE(PacketHmacMatches(bytes, key)) << path;
    Packet packet;
    std::string why;
    EXPECT_TRUE(DecodePacket(bytes, packet, why)) << why;
    return packet;
  }
};

TEST_F(Send, AMemberPutsItsSnapshotInTheFileboxWithAGrowingNumber) {
  const LeagueConfig config = Config(MemberIni());
  WriteTopTen({{"BOB", 20}, {"ANN", 10}});
  EXPECT_EQ(SendLeague(config, kMonday, SendOptions{}).packets, 1);
  EXPECT_EQ(SendLeague(config, kMonday + 5, SendOptions{}).packets, 1);
  EXPECT_EQ(Files("box"), (std::vector<std::string>{"777-1-2-0-000000000001.qlp", "777-1-2-0-000000000002.qlp"}));
  EXPECT_TRUE(Files(kOutDirectory).empty());  // nothing left beside the box
  const Packet packet = Read("box/777-1-2-0-000000000002.qlp", "second-secret-123456");
  EXPECT_EQ(packet.kind, PacketKind::Snapshot);
  EXPECT_EQ(packet.sequence, 2u);
  EXPECT_EQ(packet.time, kMonday + 5);
  EXPECT_EQ(packet.board, "Second");
  EXPECT_EQ(packet.entries, (std::vector<LeagueEntry>{{"BOB", 20}, {"ANN", 10}}));
}

TEST_F(Send, TheDoorSendsOnlyAChangedTopTen) {
  const LeagueConfig config = Config(MemberIni());
  SendOptions door;
  door.onlyIfChanged = true;
  WriteTopTen({{"BOB", 20}});
  EXPECT_EQ(SendLeague(config, kMonday, door).packets, 1);
  EXPECT_TRUE(SendLeague(config, kMonday, door).unchanged);
  WriteTopTen({{"BOB", 30}});
  EXPECT_EQ(SendLeague(config, kMonday, door).packets, 1);
  EXPECT_EQ(Files("box").size(), 2u);
}

TEST_F(Send, TheCoordinatorSendsTheTableToEveryMemberThroughFileboxAndFlow) {
  const LeagueConfig config = Config(CoordinatorIni());
  WriteTopTen({{"HOST", 9}});
  const SendReport report = SendLeague(config, kMonday, SendOptions{});
  EXPECT_EQ(report.packets, 2);
  EXPECT_TRUE(report.problems.empty());
  const Packet boxed = Read("box/777-1-1-0-000000000001.qlp", "second-secret-123456");
  EXPECT_EQ(boxed.ten, (std::vector<TenEntry>{{"777:1/1", "HOST", 9}}));
  ASSERT_EQ(boxed.boards.size(), 3u);
  EXPECT_EQ(boxed.boards[2], (BoardSummary{"777:1/3", "Third", 0, 0, true}));  // never heard from: out of the ten
  const std::string staged = Absolute(std::string(kOutDirectory) + "/777-1-1-0-000000000002.qlp");
  EXPECT_EQ(ReadBytes("outbound/00010003.flo"), "^" + staged + "\n");
  EXPECT_EQ(Read(staged, "third-secret-1234567").sequence, 2u);
  EXPECT_FALSE(std::filesystem::exists("outbound/00010003.bsy"));
}

TEST_F(Send, ABusyNodeCostsThatPacketAloneAndTheSnapshotGoesNextTime) {
  const LeagueConfig config = Config(MemberIni("Flow="));
  WriteBytes("outbound/00010001.flo", "^/elsewhere/mail.pkt");
  WriteBytes("outbound/00010001.bsy", "123\n");  // the mailer is in a session with the node
  SendOptions door;
  door.onlyIfChanged = true;
  door.busyWaitMs = 0;
  WriteTopTen({{"BOB", 20}});
  const SendReport busy = SendLeague(config, kMonday, door);
  EXPECT_EQ(busy.packets, 0);
  ASSERT_EQ(busy.problems.size(), 1u);
  EXPECT_NE(busy.problems[0].find("busy"), std::string::npos);
  EXPECT_TRUE(Files(kOutDirectory).empty());
  EXPECT_EQ(ReadBytes("outbound/00010001.flo"), "^/elsewhere/mail.pkt");
  std::filesystem::remove("outbound/00010001.bsy");
  EXPECT_EQ(SendLeague(config, kMonday, door).packets, 1);
  // The other lines stay; the number skipped by the busy send is not reused.
  EXPECT_EQ(ReadBytes("outbound/00010001.flo"),
            "^/elsewhere/mail.pkt\n^" + Absolute(std::string(kOutDirectory) + "/777-1-2-0-000000000002.qlp") + "\n");
}

}  // namespace
}  // namespace league
