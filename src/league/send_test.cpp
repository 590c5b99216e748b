#include "league/send.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "league/ftn_address.h"
#include "league/league_state.h"
#include "league/league_test_fixture.h"
#include "league/packet.h"
#include "league/toss.h"
#include "util/test_nodes.h"

namespace league {
namespace {

// The numbers start from the clock.
constexpr uint64_t kFirst = static_cast<uint64_t>(kMonday) * kSequencesPerSecond;

std::string Leaf(const char* address, uint64_t sequence) { return PacketFileName(*ParseFtnAddress(address), sequence); }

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
  const uint64_t second = kFirst + 5 * kSequencesPerSecond;
  EXPECT_EQ(Files("box"), (std::vector<std::string>{Leaf("777:1/2", kFirst), Leaf("777:1/2", second)}));
  EXPECT_TRUE(Files(kOutDirectory).empty());  // nothing left beside the box
  const Packet packet = Read("box/" + Leaf("777:1/2", second), "second-secret-123456");
  EXPECT_EQ(packet.kind, PacketKind::Snapshot);
  EXPECT_EQ(packet.sequence, second);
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
  const Packet boxed = Read("box/" + Leaf("777:1/1", kFirst), "second-secret-123456");
  EXPECT_EQ(boxed.ten, (std::vector<TenEntry>{{"777:1/1", "HOST", 9}}));
  // Each member's table names the coordinator and that member alone (no
  // caller of another is in the ten).
  ASSERT_EQ(boxed.boards.size(), 2u);
  EXPECT_EQ(boxed.boards[0], (BoardSummary{"777:1/1", "Hub", kMonday, 1, false}));
  EXPECT_EQ(boxed.boards[1], (BoardSummary{"777:1/2", "Second", 0, 0, true}));  // never heard from: out of the ten
  const std::string staged = Absolute(std::string(kOutDirectory) + "/" + Leaf("777:1/1", kFirst + 1));
  EXPECT_EQ(ReadBytes("outbound/00010003.flo"), "^" + staged + "\n");
  const Packet flowed = Read(staged, "third-secret-1234567");
  EXPECT_EQ(flowed.sequence, kFirst + 1);
  ASSERT_EQ(flowed.boards.size(), 2u);
  EXPECT_EQ(flowed.boards[1], (BoardSummary{"777:1/3", "Third", 0, 0, true}));
  EXPECT_FALSE(std::filesystem::exists("outbound/00010003.bsy"));
}

// A member shows the ten, their boards' names and its own standing: its
// table carries those boards, in the league's order, and no other.
TEST_F(Send, AMembersTableNamesTheBoardsOfTheTenAndItsOwnAlone) {
  const LeagueConfig config = Config(CoordinatorIni());
  WriteTopTen({{"HOST", 9}});
  Packet snapshot;
  snapshot.league = "QL1";
  snapshot.from = "777:1/2";
  snapshot.sequence = 1;
  snapshot.time = kMonday;
  snapshot.board = "Second";
  snapshot.entries = {{"BOB", 20}};
  WriteBytes("in/a.qlp", EncodePacket(snapshot, "second-secret-123456"));
  ASSERT_EQ(TossLeague(config, kMonday).accepted, 1);
  ASSERT_EQ(SendLeague(config, kMonday, SendOptions{}).packets, 2);
  const BoardSummary hub{"777:1/1", "Hub", kMonday, 1, false};
  const BoardSummary second{"777:1/2", "Second", kMonday, 1, false};
  const Packet boxed = Read("box/" + Leaf("777:1/1", kFirst), "second-secret-123456");
  EXPECT_EQ(boxed.boards, (std::vector<BoardSummary>{hub, second}));
  EXPECT_EQ(boxed.ten, (std::vector<TenEntry>{{"777:1/2", "BOB", 20}, {"777:1/1", "HOST", 9}}));
  EXPECT_EQ(boxed.ack.accepted, 1u);
  const Packet flowed = Read(Absolute(std::string(kOutDirectory) + "/" + Leaf("777:1/1", kFirst + 1)),
                             "third-secret-1234567");
  EXPECT_EQ(flowed.boards, (std::vector<BoardSummary>{hub, second, {"777:1/3", "Third", 0, 0, true}}));
  EXPECT_EQ(flowed.ten, boxed.ten);
  EXPECT_EQ(flowed.ack, Acknowledgement{});
}

TEST_F(Send, ABusyNodeCostsThatPacketAloneAndTheSnapshotGoesNextTime) {
  const LeagueConfig config = Config(MemberIni("Flow="));
  WriteBytes("outbound/00010001.flo", "^/elsewhere/mail.pkt");
  // The mailer is in a session with the node (its process runs: this one).
  WriteBytes("outbound/00010001.bsy", std::to_string(::getpid()) + "\n");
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
            "^/elsewhere/mail.pkt\n^" + Absolute(std::string(kOutDirectory) + "/" + Leaf("777:1/2", kFirst + 1)) + "\n");
}

TEST_F(Send, ABusyFlagWhoseProcessIsGoneIsTakenOverAndNoneIsLeft) {
  const LeagueConfig config = Config(MemberIni("Flow="));
  WriteBytes("outbound/00010001.bsy", std::to_string(EndedProcess()) + "\n");  // a killed send's or mailer's
  WriteTopTen({{"BOB", 20}});
  SendOptions door;
  door.busyWaitMs = 0;
  const SendReport report = SendLeague(config, kMonday, door);
  EXPECT_EQ(report.packets, 1);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(Files("outbound"), std::vector<std::string>{"00010001.flo"});
  // A toss, too, lets go of a flag a killed send left, so that the mailer
  // is not kept off the link until the next send.
  WriteBytes("outbound/00010001.bsy", std::to_string(EndedProcess()) + "\n");
  TossLeague(config, kMonday);
  EXPECT_EQ(Files("outbound"), std::vector<std::string>{"00010001.flo"});
}

// A link planted where the door writes in the mailer's outbound is never
// followed: the send is refused with the reason, the link's target stays.
TEST_F(Send, APlantedLinkInTheOutboundIsRefusedNeverFollowed) {
  struct Case {
    const char* name;
    const char* link;
  } const cases[] = {{"the flow file", "outbound/00010001.flo"}, {"a point's directory", "outbound/00010001.pnt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("outbound");
    std::filesystem::create_directory("outbound");
    WriteBytes("precious", "callers\n");
    std::filesystem::create_symlink(Absolute(std::string(c.link).ends_with(".pnt") ? "." : "precious"), c.link);
    LeagueConfig config = Config(MemberIni("Flow="));
    if (std::string(c.link).ends_with(".pnt")) {
      // The coordinator as a point of 1:1/1, whose flow file is in the .pnt.
      config.links[0].address.point = 5;
      config.coordinator.point = 5;
    }
    WriteTopTen({{"BOB", 20}});
    const SendReport report = SendLeague(config, kMonday, SendOptions{});
    EXPECT_EQ(report.packets, 0);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("is a symbolic link: not followed"), std::string::npos) << report.problems[0];
    EXPECT_EQ(ReadBytes("precious"), "callers\n");
    EXPECT_FALSE(std::filesystem::exists("00000005.flo"));
    EXPECT_TRUE(Files(kOutDirectory).empty());
  }
}

TEST_F(Send, WhatKilledSendsLeftIsCleanedUpAndTheirSnapshotSent) {
  const LeagueConfig config = Config(MemberIni("Flow="));
  SendOptions door;
  door.onlyIfChanged = true;
  WriteTopTen({{"BOB", 20}});
  ASSERT_EQ(SendLeague(config, kMonday, door).packets, 1);
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  // A send ended after staging its packet and before the flow file named
  // it, with the state saying nothing was sent; temporaries of ended runs
  // and one of a run still going.
  WriteBytes(std::string(kOutDirectory) + "/777-1-2-0-000000000077.qlp", "staged");
  WriteBytes(std::string(kOutDirectory) + "/.777-1-2-0-000000000078.qlp." + dead + ".tmp", "half");
  WriteBytes("outbound/.00010001.flo." + dead + ".tmp", "half");
  WriteBytes("outbound/.00010001.bsy." + dead + ".tmp", dead);
  WriteBytes("outbound/00010001.flo.tmp", "half");
  WriteBytes(".QW_League.Ans." + dead + ".tmp", "half");
  WriteBytes(".QW_League.Txt." + live + ".tmp", "being written");
  WriteBytes("outbound/mailer.tmp", "the mailer's own");
  LeagueState state;
  std::string why;
  ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
  state.lastSnapshot = Digest{};
  ASSERT_FALSE(WriteLeagueState(state));
  const std::vector<std::string> staged = Files(kOutDirectory);

  EXPECT_EQ(SendLeague(config, kMonday + 1, door).packets, 1);
  EXPECT_EQ(Files(kOutDirectory).size(), 2u);
  for (const std::string& leaf : Files(kOutDirectory))
    EXPECT_NE(ReadBytes("outbound/00010001.flo").find("/" + leaf + "\n"), std::string::npos) << leaf;
  EXPECT_EQ(Files("outbound"), (std::vector<std::string>{"00010001.flo", "mailer.tmp"}));
  EXPECT_FALSE(std::filesystem::exists(".QW_League.Ans." + dead + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(".QW_League.Txt." + live + ".tmp"));
  EXPECT_TRUE(SendLeague(config, kMonday + 2, door).unchanged);
}

// A board whose League.Dat was lost, or restored from an older copy, still
// numbers its packets above all it sent before.
TEST_F(Send, ALostOrRestoredStateNumbersAboveEveryPacketSent) {
  const LeagueConfig config = Config(MemberIni());
  WriteTopTen({{"BOB", 20}});
  ASSERT_EQ(SendLeague(config, kMonday, SendOptions{}).packets, 1);
  const std::string backup = ReadBytes(kStateName);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SendLeague(config, kMonday, SendOptions{}).packets, 1);
  WriteBytes(kStateName, backup);
  ASSERT_EQ(SendLeague(config, kMonday + 1, SendOptions{}).packets, 1);
  std::filesystem::remove(kStateName);
  ASSERT_EQ(SendLeague(config, kMonday + 2, SendOptions{}).packets, 1);
  std::vector<uint64_t> numbers;
  for (const std::string& leaf : Files("box")) numbers.push_back(Read("box/" + leaf, "second-secret-123456").sequence);
  ASSERT_EQ(numbers.size(), 6u);
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
}

}  // namespace
}  // namespace league
