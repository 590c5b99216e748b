#include "league/toss.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "door/log.h"
#include "league/delivery.h"
#include "league/ini_file.h"
#include "league/league_bulletins.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/packet.h"
#include "util/file_update.h"

namespace league {

namespace {

namespace fs = std::filesystem;

struct Verdict {
  enum Kind { Accept, AlreadyMerged, Refuse } kind = Refuse;
  std::string sender = "unknown";
  std::string reason;
  Packet packet;
  Digest digest{};
};

Verdict Refused(Verdict verdict, const std::string& reason) {
  verdict.kind = Verdict::Refuse;
  verdict.reason = reason;
  return verdict;
}

const SenderMark* FindSender(const LeagueState& state, const std::string& address) {
  for (const SenderMark& mark : state.senders)
    if (mark.address == address) return &mark;
  return nullptr;
}

// The key that signs packets from `from`, or null for a sender that is not
// a member of this board's links.
const std::string* SenderKey(const LeagueConfig& config, const FtnAddress& from) {
  if (!config.IsCoordinator()) return from == config.coordinator ? &config.key : nullptr;
  const LeagueLink* link = config.Link(from);
  return link != nullptr ? &link->key : nullptr;
}

Verdict Judge(const LeagueConfig& config, const LeagueState& state, const std::string& bytes) {
  Verdict verdict;
  std::string league;
  std::string from;
  std::string why;
  if (!ReadPacketHeader(bytes, league, from, why)) return Refused(verdict, "malformed: " + why);
  verdict.sender = from;
  if (league != config.id) return Refused(verdict, "another league (" + league + ")");
  const std::string* key = SenderKey(config, *ParseFtnAddress(from));
  if (key == nullptr) return Refused(verdict, "not a member");
  if (!PacketHmacMatches(bytes, *key)) return Refused(verdict, "bad HMAC");
  if (!DecodePacket(bytes, verdict.packet, why)) return Refused(verdict, "malformed: " + why);
  const PacketKind wanted = config.IsCoordinator() ? PacketKind::Snapshot : PacketKind::Table;
  if (verdict.packet.kind != wanted)
    return Refused(verdict, wanted == PacketKind::Snapshot ? "malformed: a table sent to the coordinator"
                                                           : "malformed: a snapshot sent to a member");
  verdict.digest = Sha256(bytes);
  const SenderMark* mark = FindSender(state, from);
  const uint64_t last = mark != nullptr ? mark->sequence : 0;
  if (mark != nullptr && verdict.packet.sequence == last && SameDigest(mark->digest, verdict.digest)) {
    verdict.kind = Verdict::AlreadyMerged;
    return verdict;
  }
  if (verdict.packet.sequence <= last)
    return Refused(verdict, "old sequence number " + std::to_string(verdict.packet.sequence) + " (last accepted " +
                                std::to_string(last) + ")");
  verdict.kind = Verdict::Accept;
  return verdict;
}

void Merge(const LeagueConfig& config, LeagueState& state, const Verdict& verdict, int64_t now) {
  const Packet& packet = verdict.packet;
  SenderMark& mark = state.Sender(packet.from);
  mark.sequence = packet.sequence;
  mark.digest = verdict.digest;
  // A sender's clock ahead of ours must not keep its board fresh for longer.
  const int64_t seen = std::min(packet.time, now);
  if (!config.IsCoordinator()) {
    state.boards.clear();
    // The coordinator says which boards are out of the ten; a table of the
    // first version says nothing, and this board's clock decides.
    for (const BoardSummary& board : packet.boards)
      state.boards.push_back(BoardRecord{board.address, board.name, std::min(board.lastSeen, now), board.callers, {},
                                         packet.version >= 2 ? board.stale
                                                             : IsStale(board.lastSeen, now, config.expireDays)});
    state.ten = packet.ten;
    state.haveTable = true;
    state.tableTime = seen;
    if (packet.version >= 2) state.own = packet.ack;
    return;
  }
  Acknowledgement& ack = state.Ack(packet.from);
  ack.accepted = packet.sequence;
  ack.acceptedAt = now;
  BoardRecord* record = state.Board(packet.from);
  if (record == nullptr) {
    state.boards.push_back(BoardRecord{packet.from, "", 0, 0, {}});
    record = &state.boards.back();
  }
  const LeagueLink* link = config.Link(*ParseFtnAddress(packet.from));
  record->name = link != nullptr ? link->name : packet.board;
  record->lastSeen = seen;
  record->entries = packet.entries;
  record->callers = static_cast<uint8_t>(packet.entries.size());
}

bool IsPacketName(const std::string& leaf) {
  return leaf.size() > 4 && SameWord(std::string_view(leaf).substr(leaf.size() - 4), ".qlp");
}

// The inbound's packets in name order (the order they were made in, for
// one sender); regular files only, so a link cannot lead the toss elsewhere.
std::vector<fs::path> InboundPackets(const std::string& inbound, std::string& failure) {
  std::vector<fs::path> packets;
  std::error_code error;
  for (fs::directory_iterator it(inbound, error), end; !error && it != end; it.increment(error)) {
    std::error_code statError;
    if (fs::symlink_status(it->path(), statError).type() == fs::file_type::regular &&
        IsPacketName(it->path().filename().string()))
      packets.push_back(it->path());
  }
  if (error) failure = "can't read the inbound \"" + inbound + "\": " + error.message();
  std::sort(packets.begin(), packets.end());
  return packets;
}

std::string BadPlaceFor(const std::string& leaf) {
  std::string place = std::string(kBadDirectory) + "/" + leaf;
  std::error_code error;
  for (int n = 1; fs::exists(fs::symlink_status(place, error)); ++n)
    place = std::string(kBadDirectory) + "/" + leaf + "." + std::to_string(n);
  return place;
}

// Kept for the sysop's status and, on the coordinator, for the member the
// packet claims to come from: its next table says why (a forger learns
// nothing from that, and a member learns that its key or numbers are wrong).
void RecordRefusal(const LeagueConfig& config, LeagueState& state, const std::string& sender, const std::string& reason,
                   int64_t now) {
  state.refusedAt = now;
  state.refusal = (sender + ": " + reason).substr(0, kMaxRefusalLength);
  const auto from = ParseFtnAddress(sender);
  if (config.IsCoordinator() && from && config.Link(*from) != nullptr) {
    Acknowledgement& ack = state.Ack(sender);
    ack.refusedAt = now;
    ack.refusal = reason.substr(0, kMaxRefusalLength);
  }
}

void RefusePacket(const fs::path& path, const std::string& sender, const std::string& reason, TossReport& report) {
  const std::string place = BadPlaceFor(path.filename().string());
  DoorLog("League: Refused \"" + path.string() + "\" from " + sender + ": " + reason + " (moved to " + place + ")");
  if (auto failure = MoveFileWhole(path.string(), place))
    DoorLog("League: Can't move a refused packet: " + *failure);
  ++report.refused;
  report.refusals.push_back(path.string() + ": " + reason);
}

}  // namespace

TossReport TossLeague(const LeagueConfig& config, int64_t now) {
  TossReport report;
  if (!MakeLeagueDirectories(report.failure)) return report;
  ExclusiveFileLock lock(kLockName);
  if (!lock.Held()) return report.failure = FailureOf("lock", kLockName, lock.Error()).Text(), report;
  LeagueState state;
  if (ReadLeagueState(state, report.failure) == StateRead::Broken) return report;
  report.failure.clear();
  const std::vector<fs::path> packets = InboundPackets(config.inbound, report.failure);
  if (!report.failure.empty()) return report;

  std::vector<fs::path> merged;
  for (const fs::path& path : packets) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) continue;  // gone meanwhile
    if (size > kMaxPacketSize) {
      const std::string reason =
          "oversized: " + std::to_string(size) + " bytes (at most " + std::to_string(kMaxPacketSize) + ")";
      RefusePacket(path, "unknown", reason, report);
      RecordRefusal(config, state, "unknown", reason, now);
      continue;
    }
    std::string bytes;
    FileFailure failure;
    if (ReadWholeFile(path.string(), kMaxPacketSize + 1, bytes, failure) != WholeRead::Read) continue;
    const Verdict verdict = Judge(config, state, bytes);
    if (verdict.kind == Verdict::Refuse) {
      RefusePacket(path, verdict.sender, verdict.reason, report);
      RecordRefusal(config, state, verdict.sender, verdict.reason, now);
      continue;
    }
    if (verdict.kind == Verdict::Accept) {
      Merge(config, state, verdict, now);
      ++report.accepted;
    } else {
      ++report.alreadyMerged;
    }
    merged.push_back(path);
  }
  if (report.accepted > 0 || report.refused > 0) {
    if (auto failure = WriteLeagueState(state)) {
      report.failure = failure->Text();
      DoorLog("League: Can't save the league: " + report.failure + " (the packets stay in the inbound)");
      return report;
    }
  }
  for (const fs::path& path : merged) ::unlink(path.c_str());
  if (report.accepted > 0) DoorLog("League: Tossed " + std::to_string(report.accepted) + " packet(s)");
  BuildLeagueBulletins(config, ComputeView(config, state, OwnSnapshot(), now));
  return report;
}

}  // namespace league
