// A league packet: what one board sends another through the mailers.
//
// All integers little-endian; a text is a length byte and its bytes.
//   "QLPK"           magic
//   u8 version       1 for a snapshot (unchanged since the first league, so
//                    a coordinator of any release takes it), 2 for a table
//                    (version 1 tables, without the flags and the
//                    acknowledgement below, are still read)
//   u8 kind          1 snapshot (member to coordinator), 2 table (coordinator
//                    to member)
//   text league      the league's Id (at most 16)
//   text from        the sender's FTN address
//   u64 sequence     grows with every packet the sender makes (it starts
//                    from the clock: seconds since 1970 times 1000000)
//   i64 time         when it was made, seconds since 1970 (UTC)
// A snapshot:
//   text board       the sender's board name (at most 64)
//   u8 count         at most 10, then per caller: text name (at most 64),
//                    i32 total
// A table:
//   u16 boards       at most kMaxBoards, then per board: text address,
//                    text name, i64 last heard from (0: never), u8 callers,
//                    (version 2) u8 stale (1: out of the ten). A coordinator
//                    names only the boards its member shows: itself, the
//                    boards of the ten, and the member the packet is for
//                    (last, when none of its callers is in the ten), so a
//                    table's size does not grow with the league
//   u8 count         at most 10: the league ten, best first, then per
//                    entry: text board address (one of the boards), text
//                    name, i32 score
//   (version 2) the acknowledgement for the one member the packet is for
//   (the coordinator makes one packet per member anyway, each with its own
//   key): u64 the sequence number of its last snapshot accepted (0: none),
//   i64 when it was accepted, i64 when a packet of the member's was last
//   refused (0: never), text why (at most 200)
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
  bool stale = false;  // the coordinator's word: out of the ten
  bool operator==(const BoardSummary&) const = default;
};

struct TenEntry {
  std::string address;  // the caller's board
  std::string name;
  int32_t score = 0;
  bool operator==(const TenEntry&) const = default;
};

// What the coordinator last did with one member's packets.
struct Acknowledgement {
  uint64_t accepted = 0;  // the sequence number of the last snapshot accepted; 0: none
  int64_t acceptedAt = 0;
  int64_t refusedAt = 0;  // 0: never refused
  std::string refusal;    // why, as the coordinator's log says it
  bool operator==(const Acknowledgement&) const = default;
};

constexpr std::size_t kMaxRefusalLength = 200;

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
  uint8_t version = 0;                // as read; a packet is written in its kind's version
  Acknowledgement ack;                // table, version 2
  bool operator==(const Packet&) const = default;
};

// The packet's bytes with their HMAC under `key`.
std::string EncodePacket(const Packet& packet, std::string_view key);

// A coordinator's tables: the part every member's packet shares (the
// boards named for all and the ten) is encoded once; each member's packet
// adds its header, its own board where the shared ones lack it, and its
// acknowledgement.
class TableEncoder {
 public:
  TableEncoder(const std::vector<BoardSummary>& boards, const std::vector<TenEntry>& ten);
  // `packet` gives the header and the acknowledgement; `own` (may be null)
  // is added after the shared boards.
  std::string Encode(const Packet& packet, const BoardSummary* own, std::string_view key) const;

 private:
  std::size_t boardCount_ = 0;
  std::string boards_;
  std::string ten_;
};

// The league and the sender, read before anything else is trusted (they
// say which key checks the rest). False, with `why`, when the bytes do not
// begin as a packet of a version this board reads does.
bool ReadPacketHeader(std::string_view bytes, std::string& league, std::string& from, std::string& why);

// Whether the last 32 bytes are the HMAC of the others under `key`.
bool PacketHmacMatches(std::string_view bytes, std::string_view key);

// The whole packet; false with `why` for anything malformed.
bool DecodePacket(std::string_view bytes, Packet& packet, std::string& why);

// A name or board name as the league carries it: nothing but bytes every
// caller's terminal draws as they are (DrawnAsItIs).
bool PlainText(std::string_view text);

}  // namespace league
