/*
 * Runs whole tosses through the filesystem: encoded packets are dropped into the inbound,
 * TossLeague runs at a chosen time, and the outcome is checked in the report, the inbound, the log
 * and the state read back from disk. The tests play both roles, a coordinator merging members'
 * snapshots and a member taking the coordinator's table. Several tests toss more than once,
 * because what a later toss accepts depends on the sequence numbers and digests an earlier one
 * saved.
 */
#include "league/toss.h"

#include <gtest/gtest.h>

#include "door/log.h"
#include "league/league_state.h"
#include "league/league_test_fixture.h"
#include "league/league_view.h"
#include "league/packet.h"

namespace league {
namespace {

// Keys of 777:1/2 and 777:1/3; they have to match the secrets in the fixture's configuration, or
// good packets would be refused with "bad HMAC".
constexpr char kSecond[] = "second-secret-123456";
constexpr char kThird[] = "third-secret-1234567";

class Toss : public LeagueFiles {
 protected:
  // Builds an unsigned packet; the key is chosen later, in EncodePacket, so a test can sign a
  // valid snapshot with the wrong secret.
  static Packet Snapshot(const std::string& from, uint64_t sequence, std::vector<LeagueEntry> entries,
                         int64_t time = kMonday) {
    Packet packet;
    packet.league = "QL1";
    packet.from = from;
    packet.sequence = sequence;
    packet.time = time;
    // Differs from the configured name "Second", so a test can tell which of the two reaches the
    // state.
    packet.board = "claimed name";
    packet.entries = std::move(entries);
    return packet;
  }

  // The coordinator's third table, sent at `time`.
  static Packet HubTable(int64_t time) {
    // Boards, ten and acknowledgement are left for the test to fill in.
    Packet table;
    table.kind = PacketKind::Table;
    table.league = "QL1";
    table.from = "777:1/1";
    table.sequence = 3;
    table.time = time;
    return table;
  }

  static void Drop(const std::string& leaf, const std::string& bytes) { WriteBytes("in/" + leaf, bytes); }

  // Reads the state back from disk, so the list reflects what the toss saved, combined with this
  // board's own snapshot.
  static std::vector<TenEntry> Top(const LeagueConfig& config, int64_t now) {
    LeagueState state;
    std::string why;
    ReadLeagueState(state, why);
    return ComputeView(config, state, OwnSnapshot(), now).top;
  }
};

TEST_F(Toss, MergesTheLatestSnapshotOfEachBoardAndTellsCallersApartByBoard) {
  const LeagueConfig config = Config(CoordinatorIni());
  WriteTopTen({{"BOB", 50}});
  WriteBytes("QW20.Txt", "The league\r\n");
  // Sequence 1 must be taken before sequence 2: the other way round it would be refused as old,
  // and the count of 3 accepted would fail.
  Drop("a1.qlp", EncodePacket(Snapshot("777:1/2", 1, {{"BOB", 900}, {"ANN", 40}}), kSecond));
  Drop("a2.QLP", EncodePacket(Snapshot("777:1/2", 2, {{"BOB", 1000}}), kSecond));
  Drop("b1.qlp", EncodePacket(Snapshot("777:1/3", 5, {{"BOB", 70}}), kThird));
  Drop("note.txt", "not ours");
  const TossReport report = TossLeague(config, kMonday + 60);
  EXPECT_EQ(report.failure, "");
  EXPECT_EQ(report.accepted, 3);
  EXPECT_EQ(report.refused, 0);
  EXPECT_EQ(Files("in"), std::vector<std::string>{"note.txt"});
  // ANN's 40 is gone because sequence 2 replaces the board's whole snapshot instead of adding to
  // it. The three BOBs stay separate entries, highest score first.
  EXPECT_EQ(Top(config, kMonday + 60),
            (std::vector<TenEntry>{{"777:1/2", "BOB", 1000}, {"777:1/3", "BOB", 70}, {"777:1/1", "BOB", 50}}));
  // The board's name is the one League.Ini gives, not the packet's.
  LeagueState state;
  std::string why;
  ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
  EXPECT_EQ(state.Board("777:1/2")->name, "Second");
  EXPECT_NE(ReadBytes("QW_League.Txt").find("BOB"), std::string::npos);
}

TEST_F(Toss, RefusesEachBadPacketToTheBadFolderWithItsReasonLogged) {
  const LeagueConfig config = Config(CoordinatorIni());
  // Sets the last accepted number of 777:1/2 to 4, which the two "old sequence number" cases rely
  // on.
  Drop("0-first.qlp", EncodePacket(Snapshot("777:1/2", 4, {{"BOB", 1}}), kSecond));
  ASSERT_EQ(TossLeague(config, kMonday).accepted, 1);
  // Sequence 9 is newer than 4, so the number cannot be what gets this packet refused.
  Packet otherLeague = Snapshot("777:1/2", 9, {});
  otherLeague.league = "QL2";
  Packet table = Snapshot("777:1/2", 9, {});
  table.kind = PacketKind::Table;
  table.board.clear();
  // Each case has a single reason to be matched in the log. The packet reusing sequence 4 carries
  // BOB 2 instead of BOB 1, so its bytes differ from the accepted one and it counts as old, not as
  // already merged. Where no packet can be read, the sender is logged as "unknown".
  const struct {
    std::string bytes;
    std::string logged;
  } cases[] = {
      {EncodePacket(otherLeague, kSecond), "from 777:1/2: another league (QL2)"},
      {EncodePacket(Snapshot("777:1/9", 9, {}), kSecond), "from 777:1/9: not a member"},
      {EncodePacket(Snapshot("777:1/1", 9, {}), kSecond), "from 777:1/1: not a member"},
      {EncodePacket(Snapshot("777:1/2", 9, {{"MALLORY", 99999}}), kThird), "from 777:1/2: bad HMAC"},
      {EncodePacket(Snapshot("777:1/2", 4, {{"BOB", 2}}), kSecond), "from 777:1/2: old sequence number 4 (last accepted 4)"},
      {EncodePacket(Snapshot("777:1/2", 3, {}), kSecond), "from 777:1/2: old sequence number 3 (last accepted 4)"},
      {EncodePacket(table, kSecond), "from 777:1/2: malformed: a table sent to the coordinator"},
      {"garbage", "from unknown: malformed: not a league packet"},
      {std::string(kMaxPacketSize + 1, 'x'), "from unknown: oversized: 1048577 bytes (at most 1048576)"},
  };
  for (const auto& c : cases) {
    Drop("bad.qlp", c.bytes);
    const TossReport report = TossLeague(config, kMonday);
    EXPECT_EQ(report.refused, 1) << c.logged;
    EXPECT_EQ(report.accepted, 0) << c.logged;
    EXPECT_TRUE(Files("in").empty());
    const std::string log = ReadBytes(LogFileName());
    EXPECT_NE(log.find("League: Refused \"" + Absolute("in") + "/bad.qlp\" " + c.logged), std::string::npos)
        << c.logged << "\n" << log;
  }
  // All nine packets arrived as bad.qlp, so nine files here show that a move does not overwrite an
  // earlier refused packet of the same name.
  EXPECT_EQ(Files(kBadDirectory).size(), std::size(cases));
  // The refused scores, 99999 and 2 among them, left the merged list untouched.
  EXPECT_EQ(Top(config, kMonday), (std::vector<TenEntry>{{"777:1/2", "BOB", 1}}));
}

TEST_F(Toss, RemovesAPacketAlreadyMergedWithoutRefusingIt) {
  const LeagueConfig config = Config(CoordinatorIni());
  const std::string bytes = EncodePacket(Snapshot("777:1/2", 1, {{"BOB", 1}}), kSecond);
  Drop("a.qlp", bytes);
  ASSERT_EQ(TossLeague(config, kMonday).accepted, 1);
  // As a toss killed between saving the state and cleaning the inbound leaves it.
  Drop("a.qlp", bytes);
  const TossReport report = TossLeague(config, kMonday);
  EXPECT_EQ(report.alreadyMerged, 1);
  EXPECT_EQ(report.refused, 0);
  EXPECT_TRUE(Files("in").empty());
}

TEST_F(Toss, ABoardNotHeardFromForExpireDaysLeavesTheTenAndComesBack) {
  const LeagueConfig config = Config(CoordinatorIni());
  Drop("a.qlp", EncodePacket(Snapshot("777:1/2", 1, {{"BOB", 1}}), kSecond));
  // A sender's clock ahead of ours counts as now.
  Drop("b.qlp", EncodePacket(Snapshot("777:1/3", 1, {{"CAT", 2}}), kThird));
  TossLeague(config, kMonday);
  const int64_t day = kSecondsPerDay;
  // The limit is inclusive: at exactly 14 days both boards still count, and one second later
  // neither does.
  EXPECT_EQ(Top(config, kMonday + 14 * day).size(), 2u);
  EXPECT_EQ(Top(config, kMonday + 14 * day + 1).size(), 0u);
  Drop("a2.qlp", EncodePacket(Snapshot("777:1/2", 2, {{"BOB", 3}}, kMonday + 20 * day), kSecond));
  TossLeague(config, kMonday + 20 * day);
  EXPECT_EQ(Top(config, kMonday + 20 * day), (std::vector<TenEntry>{{"777:1/2", "BOB", 3}}));
  LeagueState state;
  std::string why;
  ReadLeagueState(state, why);
  const LeagueView view = ComputeView(config, state, {}, kMonday + 20 * day);
  // The coordinator itself is listed along with the two members. 777:1/3 was last heard from 20
  // days ago, past the 14 allowed, while 777:1/2 has just reported again.
  ASSERT_EQ(view.boards.size(), 3u);
  EXPECT_FALSE(view.boards[1].stale);
  EXPECT_TRUE(view.boards[2].stale);  // still listed
}

TEST_F(Toss, AMemberTakesTheCoordinatorsTableAndRefusesOthers) {
  const LeagueConfig config = Config(MemberIni());
  Packet table = HubTable(kMonday);
  table.boards = {{"777:1/1", "Hub", kMonday, 1}, {"777:1/2", "Second", kMonday, 1}};
  table.ten = {{"777:1/1", "HOST", 5}, {"777:1/2", "BOB", 4}};
  Drop("t.qlp", EncodePacket(table, kSecond));
  Drop("u.qlp", EncodePacket(Snapshot("777:1/3", 1, {}), kSecond));
  const TossReport report = TossLeague(config, kMonday);
  EXPECT_EQ(report.accepted, 1);
  EXPECT_EQ(report.refused, 1);
  // The member shows the coordinator's ten as received, in the same order.
  EXPECT_EQ(Top(config, kMonday), table.ten);
}

TEST_F(Toss, TheCoordinatorKeepsPerMemberWhatItAcceptedAndWhatItRefused) {
  const LeagueConfig config = Config(CoordinatorIni());
  Drop("a.qlp", EncodePacket(Snapshot("777:1/2", 4, {{"BOB", 1}}), kSecond));
  TossLeague(config, kMonday);
  Drop("b.qlp", EncodePacket(Snapshot("777:1/2", 3, {{"BOB", 2}}), kSecond));
  Drop("c.qlp", EncodePacket(Snapshot("777:1/9", 1, {}), kSecond));  // not a member: nobody's acknowledgement
  TossLeague(config, kMonday + 60);
  LeagueState state;
  std::string why;
  ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
  // The refusal of 777:1/9 must not create an entry, since only members are acknowledged.
  ASSERT_EQ(state.acks.size(), 1u);
  // The refusal at +60 fills in the last two fields and leaves the accepted sequence 4 and its
  // time, kMonday, as they were.
  EXPECT_EQ(*state.FindAck("777:1/2"),
            (Acknowledgement{4, kMonday, kMonday + 60, "old sequence number 3 (last accepted 4)"}));
  // With no acknowledgement to hold it, the reason for c.qlp is found here, prefixed with the
  // sender's address.
  EXPECT_EQ(state.refusedAt, kMonday + 60);
  EXPECT_EQ(state.refusal, "777:1/9: not a member");
}

TEST_F(Toss, AMemberTakesItsAcknowledgementAndTheStaleFlagsFromTheTable) {
  const LeagueConfig config = Config(MemberIni());
  Packet table = HubTable(kMonday - 40 * kSecondsPerDay);
  // By this board's clock and ExpireDays both boards would be stale; the
  // coordinator says one is not, and the other one is, however fresh it looks.
  table.boards = {{"777:1/1", "Hub", kMonday - 40 * kSecondsPerDay, 1, false}, {"777:1/2", "Second", kMonday, 1, true}};
  table.ten = {{"777:1/1", "HOST", 5}, {"777:1/2", "BOB", 4}};
  // The values all differ, so a field stored in the wrong place would show in the comparison with
  // state.own.
  table.ack = {7, kMonday - 1, kMonday - 2, "bad HMAC"};
  Drop("t.qlp", EncodePacket(table, kSecond));
  ASSERT_EQ(TossLeague(config, kMonday).accepted, 1);
  LeagueState state;
  std::string why;
  ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
  EXPECT_EQ(state.own, table.ack);
  EXPECT_EQ(state.tableTime, table.time);
  const LeagueView view = ComputeView(config, state, {}, kMonday);
  // The view is dated by the table, 40 days back, not by the time passed in.
  EXPECT_EQ(view.asOf, table.time);
  EXPECT_FALSE(view.boards[0].stale);
  EXPECT_TRUE(view.boards[1].stale);
  // BOB is in the table's ten but drops out because his board is flagged stale; HOST stays
  // although his board's time is 40 days old.
  EXPECT_EQ(view.top, (std::vector<TenEntry>{{"777:1/1", "HOST", 5}}));
}

// A toss ended after it saved the state, before (or after) its "Tossed"
// line and before it removed the packets: the next toss refuses none of
// them and the line is in the log once.
TEST_F(Toss, FinishesATossEndedAfterItSavedTheState) {
  struct Case {
    const char* name;
    bool lineWritten;
  } const cases[] = {{"ended before the line", false}, {"ended after the line", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh state and log: the previous round leaves 2 as the last accepted
    // number, which would make these packets old, and its "Tossed" line would spoil the count.
    std::filesystem::remove_all(kLeagueDirectory);
    std::filesystem::remove(LogFileName());
    const LeagueConfig config = Config(CoordinatorIni());
    const std::string first = EncodePacket(Snapshot("777:1/2", 1, {{"BOB", 900}}), kSecond);
    const std::string second = EncodePacket(Snapshot("777:1/2", 2, {{"BOB", 1000}}), kSecond);
    Drop("a1.qlp", first);
    Drop("a2.qlp", second);
    ASSERT_EQ(TossLeague(config, kMonday).accepted, 2);
    // What the ended toss left: its packets, the state naming them, and the
    // log with or without its line.
    LeagueState state;
    std::string why;
    ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
    // Both digests are needed. The last accepted number is 2, so a1 with sequence 1 would be
    // refused as old if the state did not name it as merged.
    state.merged = {Sha256(first), Sha256(second)};
    state.untold = 2;
    const std::string log = ReadBytes(LogFileName());
    const std::size_t line = log.rfind(kLogSeparator);
    // The mark is where the log ended before the "Tossed" line. In the first case the log is cut
    // back to exactly this offset; in the second it runs past it, which shows the line was already
    // written.
    state.logMark = line;
    ASSERT_FALSE(WriteLeagueState(state));
    if (!c.lineWritten) WriteBytes(LogFileName(), log.substr(0, line));
    Drop("a1.qlp", first);
    Drop("a2.qlp", second);

    const TossReport report = TossLeague(config, kMonday + 60);
    EXPECT_EQ(report.accepted, 0);
    EXPECT_EQ(report.alreadyMerged, 2);
    EXPECT_EQ(report.refused, 0);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(Files("in").empty());
    const std::string after = ReadBytes(LogFileName());
    EXPECT_EQ(after.find("Refused"), std::string::npos) << after;
    // The line must tell of the 2 packets the ended toss merged, although this toss accepted 0,
    // and the search from tossed + 1 makes sure it is there only once.
    const std::size_t tossed = after.find("League: Tossed 2 packet(s)");
    EXPECT_NE(tossed, std::string::npos) << after;
    EXPECT_EQ(after.find("League: Tossed", tossed + 1), std::string::npos) << after;
    ASSERT_EQ(ReadLeagueState(state, why), StateRead::Read);
    EXPECT_TRUE(state.merged.empty());
    EXPECT_EQ(state.untold, 0u);
    // Once finished, a replay is one again.
    Drop("a1.qlp", first);
    // The digest list is empty again, so sequence 1 is simply below the last accepted 2.
    EXPECT_EQ(TossLeague(config, kMonday + 120).refused, 1);
  }
}

}  // namespace
}  // namespace league
