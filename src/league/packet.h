// A league packet: what one board sends another through the mailers.
//
// All integers little-endian; a text is a length byte and its bytes.
//   "QLPK"           magic
//   u8 version       1
//   u8 kind          1 snapshot (member to coordinator), 2 table (coordinator
//                    to member)
//   text league      the league's Id (at most 16)
//   text from        the sender's FTN address
//   u64 sequence     grows with every packet the sender makes
//   i64 time         when it was made, seconds since 1970 (UTC)
// A snapshot:
//   text board       the sender's board name (at most 64)
//   u8 count         at most 10, then per caller: text name (at most 64),
//                    i32 total
// A table:
//   u16 boards       at most kMaxBoards, then per board: text address,
//                    text name, i64 last heard from (0: never), u8 callers
//   u8 count         at most 10: the league ten, best first, then per
//                    entry: text board address (one of the boards), text
//                    name, i32 score
// and last, 32 bytes of HMAC-SHA256 over every byte before it, keyed with
// the member's secret. Nothing may follow. Names hold no control characters
// (they are drawn on callers' screens).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/digest.h"

namespace league {

constexpr std::size_t kMaxPacketSize = 1024 * 1024;
constexpr std::size_t kMaxBoards = 4000;
constexpr std::size_t kLeagueTen = 10;

enum class PacketKind : uint8_t { Snapshot = 1, Table = 2 };

struct LeagueEntry {
  std::string name;
  int32_t score = 0;
  bool operator==(const LeagueEntry&) const = default;
};

struct BoardSummary {
  std::string address;
  std::string name;
  int64_t lastSeen = 0;
  uint8_t callers = 0;
  bool operator==(const BoardSummary&) const = default;
};

struct TenEntry {
  std::string address;  // the caller's board
  std::string name;
  int32_t score = 0;
  bool operator==(const TenEntry&) const = default;
};

struct Packet {
  PacketKind kind = PacketKind::Snapshot;
  std::string league;
  std::string from;
  uint64_t sequence = 0;
  int64_t time = 0;
  std::string board;                  // snapshot
  std::vector<LeagueEntry> entries;   // snapshot
  std::vector<BoardSummary> boards;   // table
  std::vector<TenEntry> ten;          // table
  bool operator==(const Packet&) const = default;
};

// The packet's bytes with their HMAC under `key`.
std::string EncodePacket(const Packet& packet, std::string_view key);

// The league and the sender, read before anything else is trusted (they
// say which key checks the rest). False when the bytes do not begin as a
// packet does.
bool ReadPacketHeader(std::string_view bytes, std::string& league, std::string& from);

// Whether the last 32 bytes are the HMAC of the others under `key`.
bool PacketHmacMatches(std::string_view bytes, std::string_view key);

// The whole packet; false with `why` for anything malformed.
bool DecodePacket(std::string_view bytes, Packet& packet, std::string& why);

// A name or board name as the league carries it: nothing but bytes every
// caller's terminal draws as they are (DrawnAsItIs).
bool PlainText(std::string_view text);

}  // namespace league
