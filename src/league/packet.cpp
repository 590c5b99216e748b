/*
 * Turns packets into signed bytes and back. The writers and the readers go through the fields in
 * the same order, so a change to one side needs the same change on the other. A received packet
 * takes three steps: ReadPacketHeader names the league and sender, which lets the caller pick a
 * key, PacketHmacMatches checks the bytes under that key, and DecodePacket reads the contents.
 * DecodePacket does not look at the HMAC itself, so the check has to come before its result is
 * relied on. Readers stop at the first fault and leave its reason in `why`.
 */
#include "league/packet.h"

#include "door/clean_name.h"
#include "league/byte_codec.h"
#include "league/ftn_address.h"
#include "league/league_config.h"

namespace league {

namespace {

constexpr char kMagic[] = "QLPK";
constexpr uint8_t kSnapshotVersion = 1;
constexpr uint8_t kTableVersion = 2;  // the highest this board reads and writes
constexpr std::size_t kAddressMax = 24;

void WriteHeader(ByteWriter& out, const Packet& packet) {
  out.Raw(std::string_view(kMagic, 4));
  // The version follows from the kind; packet.version is ignored on writing.
  out.U8(packet.kind == PacketKind::Snapshot ? kSnapshotVersion : kTableVersion);
  out.U8(static_cast<uint8_t>(packet.kind));
  out.Text(packet.league);
  out.Text(packet.from);
  out.U64(packet.sequence);
  out.I64(packet.time);
}

void WriteSnapshot(ByteWriter& out, const Packet& packet) {
  out.Text(packet.board);
  // The limit of ten is kept by the reader, not here, which is how a test can write eleven callers
  // and see them refused.
  out.U8(static_cast<uint8_t>(packet.entries.size()));
  for (const LeagueEntry& entry : packet.entries) {
    out.Text(entry.name);
    out.I32(entry.score);
  }
}

void WriteBoard(ByteWriter& out, const BoardSummary& board) {
  out.Text(board.address);
  out.Text(board.name);
  out.I64(board.lastSeen);
  out.U8(board.callers);
  out.U8(board.stale ? 1 : 0);
}

void WriteAck(ByteWriter& out, const Acknowledgement& ack) {
  out.U64(ack.accepted);
  out.I64(ack.acceptedAt);
  out.I64(ack.refusedAt);
  // Cut to the reader's limit, since a longer reason would make the member refuse the whole table.
  out.Text(ack.refusal.substr(0, kMaxRefusalLength));
}

// The HMAC is taken over everything written so far and then appended, so this has to be the last
// step: a byte added afterwards would be neither covered nor in the place where the digest is
// looked for.
std::string Signed(ByteWriter& out, std::string_view key) {
  const Digest mac = HmacSha256(key, out.Bytes());
  out.Raw(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
  return out.Bytes();
}

// Reads the fixed part; `why` says what did not fit.
bool ReadHeader(ByteReader& in, Packet& packet, std::string& why) {
  std::string magic;
  uint8_t version = 0;
  uint8_t kind = 0;
  // The comma form used in these readers sets `why` first and then returns false.
  if (!in.Raw(magic, 4) || magic != std::string_view(kMagic, 4)) return why = "not a league packet", false;
  if (!in.U8(version)) return why = "a cut header", false;
  if (version < 1 || version > kTableVersion)
    return why = "packet format version " + std::to_string(version) + "; this board speaks " +
                 std::to_string(kTableVersion),
           false;
  // Only the two known values get through, so the cast below yields a named PacketKind and
  // DecodePacket's choice between two readers is complete.
  if (!in.U8(kind) || (kind != 1 && kind != 2)) return why = "an unknown packet kind", false;
  packet.kind = static_cast<PacketKind>(kind);
  packet.version = version;
  if (!in.Text(packet.league, kMaxIdLength) || !PlainText(packet.league)) return why = "a broken league id", false;
  if (!in.Text(packet.from, kAddressMax) || !ParseFtnAddress(packet.from)) return why = "a broken sender address", false;
  if (!in.U64(packet.sequence) || !in.I64(packet.time)) return why = "a cut header", false;
  return true;
}

// An empty name passes, which a board may have. Callers' names must not be empty, so those loops
// test for that themselves.
bool ReadName(ByteReader& in, std::string& name) { return in.Text(name, kMaxNameLength) && PlainText(name); }

bool ReadSnapshot(ByteReader& in, Packet& packet, std::string& why) {
  uint8_t count = 0;
  if (!ReadName(in, packet.board)) return why = "a broken board name", false;
  // Checked before the resize, so the byte read can't ask for more than ten entries. A missing
  // count gives the same reason.
  if (!in.U8(count) || count > kLeagueTen) return why = "too many callers", false;
  packet.entries.resize(count);
  for (LeagueEntry& entry : packet.entries)
    if (!ReadName(in, entry.name) || entry.name.empty() || !in.I32(entry.score)) return why = "a broken caller", false;
  return true;
}

// Looks only at boards already read, which is why the format puts the boards before the ten.
bool KnownBoard(const Packet& packet, const std::string& address) {
  for (const BoardSummary& board : packet.boards)
    if (board.address == address) return true;
  return false;
}

bool ReadTable(ByteReader& in, Packet& packet, std::string& why) {
  uint16_t boards = 0;
  if (!in.U16(boards) || boards > kMaxBoards) return why = "too many boards", false;
  // Each board takes at least 11 bytes: a count past the bytes is a lie
  // that must not make room for itself.
  if (static_cast<std::size_t>(boards) * 11 > in.Left()) return why = "a cut table", false;
  // The eleven bytes are a length byte each for address and name, eight for lastSeen and one for
  // callers, without version 2's flag. A count of 4000 therefore needs at least 44000 bytes left
  // before any room is made.
  packet.boards.resize(boards);
  for (BoardSummary& board : packet.boards) {
    if (!in.Text(board.address, kAddressMax) || !ParseFtnAddress(board.address) || !ReadName(in, board.name) ||
        !in.I64(board.lastSeen) || !in.U8(board.callers) || board.callers > kLeagueTen)
      return why = "a broken board", false;
    uint8_t stale = 0;
    // Version 1 has no flag byte, so `stale` stays 0 and the board counts as not stale. In version
    // 2 a value above 1 is refused.
    if (packet.version >= 2 && (!in.U8(stale) || stale > 1)) return why = "a broken board", false;
    board.stale = stale == 1;
  }
  uint8_t count = 0;
  if (!in.U8(count) || count > kLeagueTen) return why = "too many callers in the ten", false;
  packet.ten.resize(count);
  for (TenEntry& entry : packet.ten) {
    if (!in.Text(entry.address, kAddressMax) || !KnownBoard(packet, entry.address) || !ReadName(in, entry.name) ||
        entry.name.empty() || !in.I32(entry.score))
      return why = "a broken entry of the ten", false;
  }
  // A version 1 table ends here. Its acknowledgement keeps the default values, because
  // DecodePacket starts from a fresh Packet.
  if (packet.version < 2) return true;
  Acknowledgement& ack = packet.ack;
  if (!in.U64(ack.accepted) || !in.I64(ack.acceptedAt) || !in.I64(ack.refusedAt) ||
      !in.Text(ack.refusal, kMaxRefusalLength) || !PlainText(ack.refusal))
    return why = "a broken acknowledgement", false;
  return true;
}

}  // namespace

// Empty text is plain. The cast matters where char is signed: bytes from 128 up would otherwise be
// negative.
bool PlainText(std::string_view text) {
  for (const char c : text)
    if (!DrawnAsItIs(static_cast<uint8_t>(c))) return false;
  return true;
}

std::string EncodePacket(const Packet& packet, std::string_view key) {
  // No board of its own is added on this path, so packet.boards must already list every board the
  // ten refers to.
  if (packet.kind == PacketKind::Table) return TableEncoder(packet.boards, packet.ten).Encode(packet, nullptr, key);
  ByteWriter out;
  WriteHeader(out, packet);
  WriteSnapshot(out, packet);
  return Signed(out, key);
}

// Holds the shared boards and the ten as finished bytes. The ten's count is fixed and goes in with
// them, but the board count depends on whether Encode adds one more, so it is kept as a number.
TableEncoder::TableEncoder(const std::vector<BoardSummary>& boards, const std::vector<TenEntry>& ten)
    : boardCount_(boards.size()) {
  ByteWriter boardBytes;
  for (const BoardSummary& board : boards) WriteBoard(boardBytes, board);
  boards_ = boardBytes.Bytes();
  ByteWriter tenBytes;
  tenBytes.U8(static_cast<uint8_t>(ten.size()));
  for (const TenEntry& entry : ten) {
    tenBytes.Text(entry.address);
    tenBytes.Text(entry.name);
    tenBytes.I32(entry.score);
  }
  ten_ = tenBytes.Bytes();
}

std::string TableEncoder::Encode(const Packet& packet, const BoardSummary* own, std::string_view key) const {
  ByteWriter out;
  WriteHeader(out, packet);
  // The count comes before the boards and must include the extra one: two shared boards and an
  // `own` make 3. Pass `own` only when the shared boards lack it, or the table lists it twice.
  out.U16(static_cast<uint16_t>(boardCount_ + (own != nullptr ? 1 : 0)));
  out.Raw(boards_);
  if (own != nullptr) WriteBoard(out, *own);
  out.Raw(ten_);
  WriteAck(out, packet.ack);
  return Signed(out, key);
}

// League and sender are only what the bytes claim until PacketHmacMatches has passed. On failure
// both outputs keep their former values.
bool ReadPacketHeader(std::string_view bytes, std::string& league, std::string& from, std::string& why) {
  ByteReader in(bytes);
  Packet packet;
  if (bytes.size() < kDigestSize) return why = "not a league packet", false;
  if (!ReadHeader(in, packet, why)) return false;
  league = packet.league;
  from = packet.from;
  return true;
}

bool PacketHmacMatches(std::string_view bytes, std::string_view key) {
  if (bytes.size() < kDigestSize) return false;
  // The digest is the last kDigestSize bytes and everything before it is signed, so a packet of
  // 100 bytes has 68 signed ones. The length check above keeps this subtraction from wrapping.
  const std::string_view signedPart = bytes.substr(0, bytes.size() - kDigestSize);
  Digest carried{};
  for (std::size_t i = 0; i < kDigestSize; ++i) carried[i] = static_cast<uint8_t>(bytes[signedPart.size() + i]);
  return SameDigest(HmacSha256(key, signedPart), carried);
}

bool DecodePacket(std::string_view bytes, Packet& packet, std::string& why) {
  // Clears what an earlier read left, so fields that this kind or version lacks come out as
  // defaults. After a failure the packet may be partly filled and should not be used.
  packet = Packet{};
  if (bytes.size() > kMaxPacketSize) return why = "oversized", false;
  if (bytes.size() < kDigestSize) return why = "too short", false;
  // The reader is given the bytes without the digest, so a field that is too long fails instead of
  // running into it.
  ByteReader in(bytes.substr(0, bytes.size() - kDigestSize));
  if (!ReadHeader(in, packet, why)) return false;
  if (!(packet.kind == PacketKind::Snapshot ? ReadSnapshot(in, packet, why) : ReadTable(in, packet, why))) return false;
  // Both readers must use up the body exactly; even one byte left over refuses the packet.
  if (in.Left() != 0) return why = "bytes past its end", false;
  return true;
}

}  // namespace league
