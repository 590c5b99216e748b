#include "league/send.h"

#include <algorithm>
#include <unordered_map>

#include "league/byte_codec.h"
#include "league/delivery.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/packet.h"
#include "util/file_update.h"

namespace league {

namespace {

Digest SnapshotDigest(const LeagueConfig& config, const std::vector<LeagueEntry>& own) {
  ByteWriter out;
  out.Text(config.board);
  for (const LeagueEntry& entry : own) {
    out.Text(entry.name);
    out.I32(entry.score);
  }
  return Sha256(out.Bytes());
}

// What every packet of this board says first: its kind, the league, the
// board's address, its sequence number and when it was made.
Packet Header(PacketKind kind, const LeagueConfig& config, uint64_t sequence, int64_t now) {
  Packet packet;
  packet.kind = kind;
  packet.league = config.id;
  packet.from = AddressText(config.address);
  packet.sequence = sequence;
  packet.time = now;
  return packet;
}

Packet SnapshotPacket(const LeagueConfig& config, const std::vector<LeagueEntry>& own, uint64_t sequence, int64_t now) {
  Packet packet = Header(PacketKind::Snapshot, config, sequence, now);
  packet.board = config.board;
  packet.entries = own;
  return packet;
}

// What each member's table carries of that member alone: its board (when
// the shared boards lack it) and the coordinator's word on its snapshots.
// Found through an index, since a send makes one packet per member.
class MemberParts {
 public:
  MemberParts(const LeagueView& view, const LeagueState& state, const SharedTable& shared) {
    for (const BoardView& board : view.boards)
      if (!shared.Names(board.address)) boards_.emplace(board.address, SummaryOf(board));
    for (const BoardAck& entry : state.acks) acks_.emplace(entry.address, entry.ack);
  }
  const BoardSummary* Board(const std::string& address) const {
    const auto found = boards_.find(address);
    return found != boards_.end() ? &found->second : nullptr;
  }
  Acknowledgement Ack(const std::string& address) const {
    const auto found = acks_.find(address);
    return found != acks_.end() ? found->second : Acknowledgement{};
  }

 private:
  std::unordered_map<std::string, BoardSummary> boards_;
  std::unordered_map<std::string, Acknowledgement> acks_;
};

struct Outgoing {
  const LeagueLink* link;
  std::string key;
};

std::vector<Outgoing> Recipients(const LeagueConfig& config) {
  std::vector<Outgoing> recipients;
  if (!config.IsCoordinator()) {
    if (const LeagueLink* link = config.Link(config.coordinator)) recipients.push_back({link, config.key});
    return recipients;
  }
  for (const LeagueLink& link : config.links) recipients.push_back({&link, link.key});
  return recipients;
}

}  // namespace

uint64_t FirstSequence(uint64_t last, int64_t now) {
  const uint64_t fromClock = now > 0 ? static_cast<uint64_t>(now) * kSequencesPerSecond : 0;
  return std::max(last + 1, fromClock);
}

SendReport SendLeague(const LeagueConfig& config, int64_t now, const SendOptions& options) {
  SendReport report;
  std::string why;
  if (!MakeLeagueDirectories(why)) return report.problems.push_back(why), report;
  ExclusiveFileLock lock(kLockName, options.lockWaitMs);
  if (!lock.Held()) return report.problems.push_back(FailureOf("lock", kLockName, lock.Error()).Text()), report;
  LeagueState state;
  if (ReadLeagueState(state, why) == StateRead::Broken) return report.problems.push_back(why), report;
  CleanLeftovers(config);

  const std::vector<LeagueEntry> own = OwnSnapshot();
  const Digest digest = SnapshotDigest(config, own);
  if (options.onlyIfChanged && SameDigest(digest, state.lastSnapshot)) {
    report.unchanged = true;
    return report;
  }
  const std::vector<Outgoing> recipients = Recipients(config);
  const uint64_t first = FirstSequence(state.lastSequence, now);
  // The numbers are taken before any packet leaves: a send killed half-way
  // skips them, and never makes two packets of one number. The snapshot
  // counts as sent only once every link has it: a send ended before that
  // leaves the next one to carry it.
  state.lastSequence = first + recipients.size() - 1;
  state.lastSnapshot = Digest{};
  state.lastSentAt = now;
  if (auto failure = WriteLeagueState(state)) return report.problems.push_back(failure->Text()), report;

  const LeagueView view = ComputeView(config, state, own, now);
  const SharedTable shared = config.IsCoordinator() ? ShareOf(view) : SharedTable{};
  const TableEncoder tables(shared.boards, shared.ten);
  const MemberParts parts(config.IsCoordinator() ? view : LeagueView{}, state, shared);
  Packet packet = config.IsCoordinator() ? Header(PacketKind::Table, config, first, now)
                                         : SnapshotPacket(config, own, first, now);
  bool allHandedOver = true;
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    packet.sequence = first + i;
    const std::string to = AddressText(recipients[i].link->address);
    std::string bytes;
    if (config.IsCoordinator()) {
      packet.ack = parts.Ack(to);
      bytes = tables.Encode(packet, parts.Board(to), recipients[i].key);
    } else {
      bytes = EncodePacket(packet, recipients[i].key);
    }
    const std::string leaf = PacketFileName(config.address, packet.sequence);
    if (auto refused = Deliver(*recipients[i].link, config.address, leaf, bytes, options.busyWaitMs)) {
      report.problems.push_back(to + ": " + *refused);
      allHandedOver = false;
    } else {
      ++report.packets;
    }
  }
  // A snapshot that did not reach every link is sent again next time.
  if (allHandedOver) {
    state.lastSnapshot = digest;
    WriteLeagueState(state);
  }
  return report;
}

}  // namespace league
