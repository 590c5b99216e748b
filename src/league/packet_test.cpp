/*
 * Builds one sample snapshot and one sample table and checks that they survive encoding and
 * decoding, that their header bytes are fixed, and that altered ones are refused for the expected
 * reason. Some tests change the struct before encoding, others change the finished bytes. The
 * latter need no new HMAC, because DecodePacket does not check it. Several tests use fixed offsets
 * that follow from the samples' field lengths, so a longer league id or address would move them.
 */
#include "league/packet.h"

#include <gtest/gtest.h>

namespace league {
namespace {

constexpr char kKey[] = "second-secret-123456";

Packet Snapshot() {
  Packet packet;
  packet.league = "QL1";
  packet.from = "777:1/2";
  packet.sequence = 7;
  packet.time = 1798761600;
  packet.board = "Second";
  // The negative score shows that the sign survives the trip through the four bytes.
  packet.entries = {{"BOB", 2300}, {"ALICE", -5}};
  // Encoding ignores this, but decoding fills it in and the comparison covers it, so it must be
  // the version a snapshot is written in.
  packet.version = 1;
  return packet;
}

Packet Table() {
  Packet packet = Snapshot();
  packet.kind = PacketKind::Table;
  packet.from = "777:1/1";
  // A table carries neither field, so leaving the snapshot's values here would make the decoded
  // packet differ.
  packet.board.clear();
  packet.entries.clear();
  packet.boards = {{"777:1/1", "Hub", 1798761600, 1, false}, {"777:1/2", "Second", 0, 2, true}};
  // Both addresses also appear in boards above; the reader refuses an entry whose board is not
  // listed.
  packet.ten = {{"777:1/2", "BOB", 2300}, {"777:1/1", "BOB", 10}};
  packet.version = 2;
  packet.ack = {6, 1798761500, 1798761550, "old sequence number 3 (last accepted 6)"};
  return packet;
}

TEST(Packet, ComesBackAsItWasWrittenWithItsHeaderFirst) {
  for (const Packet& packet : {Snapshot(), Table()}) {
    const std::string bytes = EncodePacket(packet, kKey);
    std::string league;
    std::string from;
    std::string why;
    ASSERT_TRUE(ReadPacketHeader(bytes, league, from, why)) << why;
    EXPECT_EQ(league, "QL1");
    EXPECT_EQ(from, packet.from);
    EXPECT_TRUE(PacketHmacMatches(bytes, kKey));
    Packet read;
    ASSERT_TRUE(DecodePacket(bytes, read, why)) << why;
    EXPECT_EQ(read, packet);
  }
  // The fixed bytes of the header.
  const std::string bytes = EncodePacket(Snapshot(), kKey);
  // Fourteen bytes: magic 4, version 1, kind 1, length and league 1 + 3, length and the start of
  // the address 1 + 3. The literal is split because the digits 777 would otherwise be read as part
  // of the \x07 escape.
  EXPECT_EQ(bytes.substr(0, 14), std::string("QLPK\x01\x01\x03QL1\x07" "777", 14));
  EXPECT_EQ(EncodePacket(Table(), kKey).substr(0, 6), std::string("QLPK\x02\x02", 6));
}

TEST(Packet, ATableOfTheFirstVersionIsStillRead) {
  Packet table = Table();
  // Without boards there are no stale flags to take out, so only the acknowledgement and the
  // version byte set the two versions apart.
  table.boards.clear();
  table.ten.clear();
  // An empty acknowledgement takes 8 + 8 + 8 bytes of numbers and one length byte for the refusal,
  // which is the 25 cut below.
  table.ack = Acknowledgement{};
  std::string bytes = EncodePacket(table, kKey);
  // Version 1 ends after the ten: no acknowledgement (25 bytes here).
  bytes = bytes.substr(0, bytes.size() - kDigestSize - 25) + bytes.substr(bytes.size() - kDigestSize);
  // Offset 4 is the version byte, right after the four bytes of magic.
  bytes[4] = 1;
  Packet read;
  std::string why;
  ASSERT_TRUE(DecodePacket(bytes, read, why)) << why;
  EXPECT_EQ(read.version, 1);
  EXPECT_EQ(read.ack, Acknowledgement{});
}

TEST(Packet, AnotherVersionSaysWhichItIsAndWhichThisBoardSpeaks) {
  std::string bytes = EncodePacket(Table(), kKey);
  bytes[4] = 3;
  std::string league, from, why;
  EXPECT_FALSE(ReadPacketHeader(bytes, league, from, why));
  EXPECT_EQ(why, "packet format version 3; this board speaks 2");
}

TEST(Packet, AnyChangedByteOrAnotherKeyBreaksTheHmac) {
  const std::string bytes = EncodePacket(Table(), kKey);
  EXPECT_FALSE(PacketHmacMatches(bytes, "another-secret-12345"));
  EXPECT_FALSE(PacketHmacMatches(bytes, std::string(kKey) + "x"));
  // Runs over the digest as well as the signed part. Flipping the lowest bit is sure to change the
  // byte, whatever its value.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_FALSE(PacketHmacMatches(changed, kKey)) << "byte " << i;
  }
  // One byte less than a digest, so the length check answers before any HMAC is computed.
  EXPECT_FALSE(PacketHmacMatches(bytes.substr(0, 31), kKey));
}

TEST(Packet, RefusesMalformedBytesWithTheirReason) {
  const std::string good = EncodePacket(Snapshot(), kKey);
  // Encodes the altered struct afresh, so lengths and HMAC agree and the altered field is the only
  // thing to refuse.
  const auto mended = [](Packet packet) { return EncodePacket(packet, kKey); };
  Packet withControl = Snapshot();
  withControl.entries[0].name = "BO\x1b[2JB";
  Packet tooMany = Snapshot();
  // Adds nine copies to the two callers already there, one more than the ten allowed.
  tooMany.entries.resize(11, LeagueEntry{"X", 1});
  Packet badAddress = Snapshot();
  badAddress.from = "777/2";
  Packet strangerInTen = Table();
  strangerInTen.ten[0].address = "777:1/9";
  Packet noName = Snapshot();
  noName.entries[1].name.clear();
  // In the case cut by three bytes, the decoder still takes the last 32 as the digest, so the body
  // loses three of the four bytes of ALICE's score and the reason is a broken caller.
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"", "too short"},
      {"XLPK" + good.substr(4), "not a league packet"},
      {good.substr(0, 4) + "\x09" + good.substr(5), "packet format version 9; this board speaks 2"},
      {good.substr(0, 4) + std::string(1, '\0') + good.substr(5), "packet format version 0; this board speaks 2"},
      {good.substr(0, 5) + "\x03" + good.substr(6), "an unknown packet kind"},
      {good.substr(0, good.size() - 3), "a broken caller"},
      {good.substr(0, good.size() - 32) + "x" + good.substr(good.size() - 32), "bytes past its end"},
      {mended(withControl), "a broken caller"},
      {mended(tooMany), "too many callers"},
      {mended(badAddress), "a broken sender address"},
      {mended(strangerInTen), "a broken entry of the ten"},
      {mended(noName), "a broken caller"},
      {std::string(kMaxPacketSize + 1, 'x'), "oversized"},
  };
  for (const auto& c : cases) {
    Packet packet;
    std::string why;
    EXPECT_FALSE(DecodePacket(c.bytes, packet, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

TEST(Packet, ATableThatClaimsMoreBoardsThanItHoldsIsCut) {
  Packet table = Table();
  std::string bytes = EncodePacket(table, kKey);
  // The board count follows the 8-byte time: claim 4000 boards.
  const std::size_t at = 4 + 1 + 1 + 4 + 8 + 8 + 8;
  // 4000 is 0x0FA0, written low byte first as A0 0F. It is just within kMaxBoards, so the refusal
  // has to come from comparing the count with the bytes left.
  bytes[at] = static_cast<char>(4000 & 0xFF);
  bytes[at + 1] = static_cast<char>(4000 >> 8);
  Packet packet;
  std::string why;
  EXPECT_FALSE(DecodePacket(bytes, packet, why));
  EXPECT_EQ(why, "a cut table");
}

}  // namespace
}  // namespace league
