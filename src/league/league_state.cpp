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

constexpr char kMagic[] = "QLST";
constexpr uint8_t kVersion = 2;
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

bool ReadBoard(ByteReader& in, BoardRecord& board) {
  uint8_t count = 0;
  if (!in.Text(board.address, 255) || !in.Text(board.name, 255) || !in.I64(board.lastSeen) || !in.U8(board.callers) ||
      !in.U8(count))
    return false;
  board.entries.resize(count);
  for (LeagueEntry& entry : board.entries)
    if (!in.Text(entry.name, 255) || !in.I32(entry.score)) return false;
  return true;
}

}  // namespace

SenderMark& LeagueState::Sender(const std::string& address) {
  for (SenderMark& mark : senders)
    if (mark.address == address) return mark;
  senders.push_back(SenderMark{address, 0, {}});
  return senders.back();
}

BoardRecord* LeagueState::Board(const std::string& address) {
  for (BoardRecord& board : boards)
    if (board.address == address) return &board;
  return nullptr;
}

const BoardRecord* LeagueState::Board(const std::string& address) const {
  return const_cast<LeagueState*>(this)->Board(address);
}

std::string EncodeState(const LeagueState& state) {
  ByteWriter out;
  out.Raw(std::string_view(kMagic, 4));
  out.U8(kVersion);
  out.U64(state.lastSequence);
  WriteDigest(out, state.lastSnapshot);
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
  }
  out.U8(state.haveTable ? 1 : 0);
  out.U8(static_cast<uint8_t>(state.ten.size()));
  for (const TenEntry& entry : state.ten) {
    out.Text(entry.address);
    out.Text(entry.name);
    out.I32(entry.score);
  }
  out.U16(static_cast<uint16_t>(state.merged.size()));
  for (const Digest& digest : state.merged) WriteDigest(out, digest);
  out.I32(static_cast<int32_t>(state.untold));
  out.U64(state.logMark);
  return out.Bytes();
}

bool DecodeState(std::string_view bytes, LeagueState& state) {
  state = LeagueState{};
  ByteReader in(bytes);
  std::string magic;
  uint8_t version = 0;
  uint16_t count = 0;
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
    if (!ReadBoard(in, board)) return false;
  uint8_t table = 0;
  uint8_t ten = 0;
  if (!in.U8(table) || table > 1 || !in.U8(ten)) return false;
  state.haveTable = table == 1;
  state.ten.resize(ten);
  for (TenEntry& entry : state.ten)
    if (!in.Text(entry.address, 255) || !in.Text(entry.name, 255) || !in.I32(entry.score)) return false;
  if (version >= 2) {
    if (!in.U16(count)) return false;
    state.merged.resize(count);
    for (Digest& digest : state.merged)
      if (!ReadDigest(in, digest)) return false;
    int32_t untold = 0;
    if (!in.I32(untold) || untold < 0 || !in.U64(state.logMark)) return false;
    state.untold = static_cast<uint32_t>(untold);
  }
  return in.Left() == 0;
}

StateRead ReadLeagueState(LeagueState& state, std::string& why) {
  state = LeagueState{};
  std::string bytes;
  FileFailure failure;
  switch (ReadWholeFile(kStateName, kStateLimit, bytes, failure)) {
    case WholeRead::Missing: return StateRead::Missing;
    case WholeRead::Failed: why = failure.Text(); return StateRead::Broken;
    case WholeRead::Read: break;
  }
  if (DecodeState(bytes, state)) return StateRead::Read;
  why = std::string(kStateName) + " is damaged";
  return StateRead::Broken;
}

bool MakeLeagueDirectories(std::string& why) {
  for (const char* directory : {kLeagueDirectory, kBadDirectory, kOutDirectory}) {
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
  return WriteWholeFile(kStateName, "League.Tmp", EncodeState(state));
}

}  // namespace league
