// What a board keeps of its league, in "League/League.Dat" beside the door's
// files: its own packets' last sequence number and the digest of the last
// snapshot it sent, the last packet accepted from each sender (sequence and
// digest), and per board the latest snapshot (on the coordinator) or the
// boards and the ten of the latest table (on a member).
//
//   "QLST" u8 version 1
//   u64 last sequence sent, 32 bytes digest of the last snapshot sent
//   u16 senders, each: text address, u64 sequence, 32 bytes packet digest
//   u16 boards, each: text address, text name, i64 last heard from,
//       u8 callers, u8 count, each: text name, i32 score
//   u8 table (0 none yet, 1 the ten follows), u8 count, each: text address,
//       text name, i32 score
// Version 2 (version 1 files are still read) adds, per board after its
// callers, u8 stale (a member: the coordinator's word), and at the end:
//   i64 when this board last sent, i64 the time of the latest table (a member)
//   the member's own acknowledgement from that table: u64 accepted, i64 when,
//       i64 when refused, text why
//   i64 when this board's toss last refused a packet, text why
//   u16 acknowledgements (the coordinator's, one per member), each: text
//       address, u64 accepted, i64 when, i64 when refused, text why
// Version 3 adds at the end what a toss merged and has yet to finish (an
// older file reads as one with nothing left to finish):
//   u16 merged, each: 32 bytes digest of a packet merged but perhaps not
//       yet removed from the inbound
//   u32 untold (merged packets whose "Tossed" line may be missing), u64 the
//       log's size before that line
//
// The file is only ever replaced whole (temporary + rename) under
// "League/League.Lck", so a reader sees one version or the next.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "league/digest.h"
#include "league/packet.h"
#include "util/file_rewrite.h"

namespace league {

extern const char* const kLeagueDirectory;  // "League"
extern const char* const kStateName;        // "League/League.Dat"
extern const char* const kLockName;         // "League/League.Lck"
extern const char* const kBadDirectory;     // "League/Bad"
extern const char* const kOutDirectory;     // "League/Out"

struct SenderMark {
  std::string address;
  uint64_t sequence = 0;
  Digest digest{};
  bool operator==(const SenderMark&) const = default;
};

struct BoardRecord {
  std::string address;
  std::string name;
  int64_t lastSeen = 0;  // 0: never heard from
  uint8_t callers = 0;
  std::vector<LeagueEntry> entries;  // the coordinator's copy of its snapshot
  bool stale = false;                // a member: as the coordinator's latest table says
  bool operator==(const BoardRecord&) const = default;
};

struct BoardAck {
  std::string address;
  Acknowledgement ack;
  bool operator==(const BoardAck&) const = default;
};

struct LeagueState {
  uint64_t lastSequence = 0;
  Digest lastSnapshot{};
  std::vector<SenderMark> senders;
  std::vector<BoardRecord> boards;
  bool haveTable = false;
  std::vector<TenEntry> ten;
  // A toss's unfinished work: the packets it merged (recognised as merged
  // whatever their sequence number, until they are gone from the inbound)
  // and the count its "Tossed" line owes, with where the log ended before.
  std::vector<Digest> merged;
  uint32_t untold = 0;
  uint64_t logMark = 0;
  int64_t lastSentAt = 0;
  int64_t tableTime = 0;        // a member: when the coordinator made its latest table
  Acknowledgement own;          // a member: the coordinator's word on its snapshots
  int64_t refusedAt = 0;        // this board's toss: the last packet it refused
  std::string refusal;          //   and why ("<sender>: <reason>")
  std::vector<BoardAck> acks;   // the coordinator: per member
  bool operator==(const LeagueState&) const = default;

  Acknowledgement& Ack(const std::string& address);
  const Acknowledgement* FindAck(const std::string& address) const;

  SenderMark& Sender(const std::string& address);
  BoardRecord* Board(const std::string& address);
  const BoardRecord* Board(const std::string& address) const;
};

std::string EncodeState(const LeagueState& state);
bool DecodeState(std::string_view bytes, LeagueState& state);

enum class StateRead { Read, Missing, Broken };
// `state` is empty unless Read: a damaged file gives nothing of itself.
StateRead ReadLeagueState(LeagueState& state, std::string& why);
// Makes the league's directories when missing, then replaces the state.
std::optional<FileFailure> WriteLeagueState(const LeagueState& state);
// The league's directories ("League", its "Bad" and "Out"); false with why.
bool MakeLeagueDirectories(std::string& why);

}  // namespace league
