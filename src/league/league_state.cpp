/*
 * Turns a LeagueState into the bytes of the state file and back, and reads and replaces that file.
 * The format has no field tags, so EncodeState and DecodeState, with their helpers, must handle
 * the fields in the same order; a change in one needs the same change in the other. Reading checks
 * the whole file and hands out either a complete state or an empty one. Nothing here takes the
 * lock named by kLockName: whoever reads, changes and writes the state must hold it throughout.
 */
#include "league/league_state.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "league/byte_codec.h"
#include "league/league_config.h"
#include "util/file_update.h"

namespace league {

const char* const kLeagueDirectory = "League";
const char* const kStateName = "League/League.Dat";
const char* const kLockName = "League/League.Lck";
const char* const kBadDirectory = "League/Bad";
const char* const kOutDirectory = "League/Out";

namespace {

// The array has a fifth byte, the closing NUL, so its uses give the length 4.
constexpr char kMagic[] = "QLST";
// EncodeState writes this version only. A new field needs a higher number and a version test in
// DecodeState, or files already on disk would be refused as damaged.
constexpr uint8_t kVersion = 3;
constexpr std::size_t kStateLimit = 64 * 1024 * 1024;

void WriteDigest(ByteWriter& out, const Digest& digest) {
  out.Raw(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool ReadDigest(ByteReader& in, Digest& digest) {
  std::string bytes;
  if (!in.Raw(bytes, kDigestSize)) return false;
  std::memcpy(digest.data(), bytes.data(), kDigestSize);
  return true;
}

void WriteAck(ByteWriter& out, const Acknowledgement& ack) {
  out.U64(ack.accepted);
  out.I64(ack.acceptedAt);
  out.I64(ack.refusedAt);
  // A longer reason is cut, so a state holding one does not compare equal after encoding and
  // decoding.
  out.Text(ack.refusal.substr(0, kMaxRefusalLength));
}

bool ReadAck(ByteReader& in, Acknowledgement& ack) {
  // The order is WriteAck's. The chain stops at the first field that fails and leaves the rest at
  // their former values.
  return in.U64(ack.accepted) && in.I64(ack.acceptedAt) && in.I64(ack.refusedAt) && in.Text(ack.refusal, 255);
}

// What version 2 added at the end of the file.
bool ReadAcknowledgements(ByteReader& in, LeagueState& state) {
  uint16_t count = 0;
  if (!in.I64(state.lastSentAt) || !in.I64(state.tableTime) || !ReadAck(in, state.own) || !in.I64(state.refusedAt) ||
      !in.Text(state.refusal, 255) || !in.U16(count))
    return false;
  // The count is 16 bits wide, so a damaged one makes at most 65535 empty entries before reading
  // fails.
  state.acks.resize(count);
  for (BoardAck& entry : state.acks)
    if (!in.Text(entry.address, 255) || !ReadAck(in, entry.ack)) return false;
  return true;
}

bool ReadBoard(ByteReader& in, BoardRecord& board, uint8_t version) {
  uint8_t count = 0;
  if (!in.Text(board.address, 255) || !in.Text(board.name, 255) || !in.I64(board.lastSeen) || !in.U8(board.callers) ||
      !in.U8(count))
    return false;
  board.entries.resize(count);
  for (LeagueEntry& entry : board.entries)
    if (!in.Text(entry.name, 255) || !in.I32(entry.score)) return false;
  uint8_t stale = 0;
  // This flag stands inside each board's record, not at the end of the file, which is why the
  // version is passed in. Version 1 has no such byte and the board counts as not stale; a value
  // other than 0 or 1 is damage.
  if (version >= 2 && (!in.U8(stale) || stale > 1)) return false;
  board.stale = stale == 1;
  return true;
}

}  // namespace

// Finds the mark or adds one with sequence 0 and an empty digest, so asking for an unknown sender
// changes the state. The reference points into the vector: adding another sender may invalidate
// it.
SenderMark& LeagueState::Sender(const std::string& address) {
  for (SenderMark& mark : senders)
    if (mark.address == address) return mark;
  senders.push_back(SenderMark{address, 0, {}});
  return senders.back();
}

// Unlike Sender, this adds nothing and gives null for an unknown address. The pointer holds only
// until the list of boards changes.
BoardRecord* LeagueState::Board(const std::string& address) {
  for (BoardRecord& board : boards)
    if (board.address == address) return &board;
  return nullptr;
}

const BoardRecord* LeagueState::Board(const std::string& address) const {
  // Casting const away does no harm here, as the other overload only searches.
  return const_cast<LeagueState*>(this)->Board(address);
}

// Adds an empty acknowledgement for an unknown address; FindAck is the lookup that leaves the
// state alone. As with Sender, a later addition may invalidate the reference.
Acknowledgement& LeagueState::Ack(const std::string& address) {
  for (BoardAck& entry : acks)
    if (entry.address == address) return entry.ack;
  acks.push_back(BoardAck{address, {}});
  return acks.back().ack;
}

const Acknowledgement* LeagueState::FindAck(const std::string& address) const {
  for (const BoardAck& entry : acks)
    if (entry.address == address) return &entry.ack;
  return nullptr;
}

std::string EncodeState(const LeagueState& state) {
  ByteWriter out;
  out.Raw(std::string_view(kMagic, 4));
  out.U8(kVersion);
  out.U64(state.lastSequence);
  WriteDigest(out, state.lastSnapshot);
  // The casts here and below set the limits of the format: 65535 senders, boards, acknowledgements
  // or merged digests, and 255 entries in a board's list or the ten. Callers must stay within
  // them, since a cut count would not match the entries that follow it.
  out.U16(static_cast<uint16_t>(state.senders.size()));
  for (const SenderMark& mark : state.senders) {
    out.Text(mark.address);
    out.U64(mark.sequence);
    WriteDigest(out, mark.digest);
  }
  out.U16(static_cast<uint16_t>(state.boards.size()));
  for (const BoardRecord& board : state.boards) {
    out.Text(board.address);
    out.Text(board.name);
    out.I64(board.lastSeen);
    out.U8(board.callers);
    out.U8(static_cast<uint8_t>(board.entries.size()));
    for (const LeagueEntry& entry : board.entries) {
      out.Text(entry.name);
      out.I32(entry.score);
    }
    out.U8(board.stale ? 1 : 0);
  }
  out.U8(state.haveTable ? 1 : 0);
  // The ten is written whatever haveTable says, so the reader expects its count in both cases.
  out.U8(static_cast<uint8_t>(state.ten.size()));
  for (const TenEntry& entry : state.ten) {
    out.Text(entry.address);
    out.Text(entry.name);
    out.I32(entry.score);
  }
  // From here to the acknowledgements is what ReadAcknowledgements takes back, in the same order.
  out.I64(state.lastSentAt);
  out.I64(state.tableTime);
  WriteAck(out, state.own);
  out.I64(state.refusedAt);
  out.Text(state.refusal.substr(0, kMaxRefusalLength));
  out.U16(static_cast<uint16_t>(state.acks.size()));
  for (const BoardAck& entry : state.acks) {
    out.Text(entry.address);
    WriteAck(out, entry.ack);
  }
  out.U16(static_cast<uint16_t>(state.merged.size()));
  for (const Digest& digest : state.merged) WriteDigest(out, digest);
  // Stored as a signed number, and the reader refuses negative ones, so the count must stay at or
  // below 2147483647.
  out.I32(static_cast<int32_t>(state.untold));
  out.U64(state.logMark);
  return out.Bytes();
}

bool DecodeState(std::string_view bytes, LeagueState& state) {
  // Clearing first gives the fields an older file lacks their defaults and keeps nothing of what
  // the caller had in `state`. After a false return it may be partly filled.
  state = LeagueState{};
  ByteReader in(bytes);
  std::string magic;
  uint8_t version = 0;
  uint16_t count = 0;
  // Version 0 and versions above kVersion are refused, as their layout is not known here.
  if (!in.Raw(magic, 4) || magic != std::string_view(kMagic, 4) || !in.U8(version) || version < 1 ||
      version > kVersion)
    return false;
  if (!in.U64(state.lastSequence) || !ReadDigest(in, state.lastSnapshot) || !in.U16(count)) return false;
  state.senders.resize(count);
  for (SenderMark& mark : state.senders)
    if (!in.Text(mark.address, 255) || !in.U64(mark.sequence) || !ReadDigest(in, mark.digest)) return false;
  if (!in.U16(count)) return false;
  state.boards.resize(count);
  for (BoardRecord& board : state.boards)
    if (!ReadBoard(in, board, version)) return false;
  uint8_t table = 0;
  uint8_t ten = 0;
  if (!in.U8(table) || table > 1 || !in.U8(ten)) return false;
  state.haveTable = table == 1;
  state.ten.resize(ten);
  for (TenEntry& entry : state.ten)
    if (!in.Text(entry.address, 255) || !in.Text(entry.name, 255) || !in.I32(entry.score)) return false;
  // The parts build on each other: a version 1 file skips both blocks, version 2 reads this one,
  // version 3 reads both.
  if (version >= 2 && !ReadAcknowledgements(in, state)) return false;
  if (version >= 3) {
    if (!in.U16(count)) return false;
    state.merged.resize(count);
    for (Digest& digest : state.merged)
      if (!ReadDigest(in, digest)) return false;
    int32_t untold = 0;
    if (!in.I32(untold) || untold < 0 || !in.U64(state.logMark)) return false;
    state.untold = static_cast<uint32_t>(untold);
  }
  // Bytes left over mean the file is not what its counts say, so it is refused as well.
  return in.Left() == 0;
}

StateRead ReadLeagueState(LeagueState& state, std::string& why) {
  state = LeagueState{};
  std::string bytes;
  FileFailure failure;
  switch (ReadWholeFile(kStateName, kStateLimit, bytes, failure)) {
    // No file is the normal case before the first write, so `why` stays as it was.
    case WholeRead::Missing: return StateRead::Missing;
    case WholeRead::Failed: why = failure.Text(); return StateRead::Broken;
    case WholeRead::Read: break;
  }
  if (DecodeState(bytes, state)) return StateRead::Read;
  // What was read before the damage is no state: the league page goes on
  // from a damaged file as from none.
  state = LeagueState{};
  why = std::string(kStateName) + " is damaged";
  return StateRead::Broken;
}

bool MakeLeagueDirectories(std::string& why) {
  // "League" must come first, because mkdir does not create a missing parent.
  for (const char* directory : {kLeagueDirectory, kBadDirectory, kOutDirectory}) {
    // A directory that already exists is fine, so this can be called before every write.
    if (::mkdir(directory, 0777) != 0 && errno != EEXIST) {
      why = FailureOf("create", directory, errno).Text();
      return false;
    }
  }
  return true;
}

std::optional<FileFailure> WriteLeagueState(const LeagueState& state) {
  std::string why;
  if (!MakeLeagueDirectories(why)) return FailureOf("create", kLeagueDirectory, errno);
  // Written only after the directories exist, so the first write on a new board needs no
  // preparation.
  return WriteWholeFile(kStateName, "League.Tmp", EncodeState(state));
}

}  // namespace league
