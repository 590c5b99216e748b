#include "league/toss.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "door/log.h"
#include "league/delivery.h"
#include "league/ini_file.h"
#include "league/league_bulletins.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/packet.h"
#include "league/state_index.h"
#include "util/file_update.h"
#include "util/open_file.h"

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

// The key that signs packets from `from`, or null for a sender that is not
// a member of this board's links.
const std::string* SenderKey(const LeagueConfig& config, const StateIndex& index, const FtnAddress& from) {
  if (!config.IsCoordinator()) return from == config.coordinator ? &config.key : nullptr;
  const LeagueLink* link = index.Link(from);
  return link != nullptr ? &link->key : nullptr;
}

Verdict Judge(const LeagueConfig& config, const LeagueState& state, const StateIndex& index, const std::string& bytes) {
  Verdict verdict;
  std::string league;
  std::string from;
  std::string why;
  if (!ReadPacketHeader(bytes, league, from, why)) return Refused(verdict, "malformed: " + why);
  verdict.sender = from;
  if (league != config.id) return Refused(verdict, "another league (" + league + ")");
  const std::string* key = SenderKey(config, index, *ParseFtnAddress(from));
  if (key == nullptr) return Refused(verdict, "not a member");
  if (!PacketHmacMatches(bytes, *key)) return Refused(verdict, "bad HMAC");
  if (!DecodePacket(bytes, verdict.packet, why)) return Refused(verdict, "malformed: " + why);
  const PacketKind wanted = config.IsCoordinator() ? PacketKind::Snapshot : PacketKind::Table;
  if (verdict.packet.kind != wanted)
    return Refused(verdict, wanted == PacketKind::Snapshot ? "malformed: a table sent to the coordinator"
                                                           : "malformed: a snapshot sent to a member");
  verdict.digest = Sha256(bytes);
  // Merged by a toss that was ended before it removed it: whatever its
  // number, it is no replay.
  for (const Digest& merged : state.merged)
    if (SameDigest(merged, verdict.digest)) return verdict.kind = Verdict::AlreadyMerged, verdict;
  const SenderMark* mark = index.FindSender(from);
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

void Merge(const LeagueConfig& config, LeagueState& state, StateIndex& index, const Verdict& verdict, int64_t now) {
  const Packet& packet = verdict.packet;
  SenderMark& mark = index.Sender(packet.from);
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
    index.BoardsReplaced();
    state.ten = packet.ten;
    state.haveTable = true;
    state.tableTime = seen;
    if (packet.version >= 2) state.own = packet.ack;
    return;
  }
  Acknowledgement& ack = index.Ack(packet.from);
  ack.accepted = packet.sequence;
  ack.acceptedAt = now;
  BoardRecord& record = index.Board(packet.from);
  const LeagueLink* link = index.Link(*ParseFtnAddress(packet.from));
  record.name = link != nullptr ? link->name : packet.board;
  record.lastSeen = seen;
  record.entries = packet.entries;
  record.callers = static_cast<uint8_t>(packet.entries.size());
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
void RecordRefusal(const LeagueConfig& config, LeagueState& state, StateIndex& index, const std::string& sender,
                   const std::string& reason, int64_t now) {
  state.refusedAt = now;
  state.refusal = (sender + ": " + reason).substr(0, kMaxRefusalLength);
  const auto from = ParseFtnAddress(sender);
  if (config.IsCoordinator() && from && index.Link(*from) != nullptr) {
    Acknowledgement& ack = index.Ack(sender);
    ack.refusedAt = now;
    ack.refusal = reason.substr(0, kMaxRefusalLength);
  }
}

// Moved first, then logged as what was done: the line never says "moved"
// of a packet still in the inbound.
void RefusePacket(const fs::path& path, const std::string& sender, const std::string& reason, TossReport& report) {
  const std::string place = BadPlaceFor(path.filename().string());
  ++report.refused;
  if (auto failure = MoveFileWhole(path.string(), place)) {
    DoorLog("League: Refused \"" + path.string() + "\" from " + sender + ": " + reason + " (not moved: " + *failure +
            ")");
    report.refusals.push_back(path.string() + ": " + reason + " (not moved: " + *failure + ")");
    report.problems.push_back("can't move the refused \"" + path.string() + "\": " + *failure);
    return;
  }
  DoorLog("League: Refused \"" + path.string() + "\" from " + sender + ": " + reason + " (moved to " + place + ")");
  ++report.moved;
  report.refusals.push_back(path.string() + ": " + reason);
}

uint64_t LogSize() {
  struct stat st;
  return ::stat(LogFileName().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Whether the log holds a "Tossed" line past `mark`: the line a toss ended
// after saving the state owed. Only a toss writes that line, under the
// league's lock. A log that shrank since (rotated) cannot say: owed.
bool TossedLineSince(uint64_t mark) {
  constexpr std::size_t kLookLimit = 4 * 1024 * 1024;
  const OpenFile log(::open(LogFileName().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!log.IsOpen()) return false;
  std::string bytes(kLookLimit, '\0');
  std::size_t have = 0;
  for (ssize_t n = 1; n > 0 && have < bytes.size(); have += n > 0 ? static_cast<std::size_t>(n) : 0)
    n = ::pread(log.Handle(), bytes.data() + have, bytes.size() - have, static_cast<off_t>(mark + have));
  bytes.resize(have);
  return bytes.find("League: Tossed ") != std::string::npos;
}

struct Merged {
  fs::path path;
  Digest digest;
};

// Saves the state with the toss's unfinished work as `merged` says.
bool SaveState(LeagueState& state, std::vector<Digest> merged, uint32_t untold, TossReport& report) {
  state.merged = std::move(merged);
  state.untold = untold;
  state.logMark = untold > 0 ? LogSize() : 0;
  auto failure = WriteLeagueState(state);
  if (!failure) return true;
  report.failure = failure->Text();
  DoorLog("League: Can't save the league: " + report.failure + " (the packets stay in the inbound)");
  return false;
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
  CleanLeftovers(config);
  const std::vector<fs::path> packets = InboundPackets(config.inbound, report.failure);
  if (!report.failure.empty()) return report;

  // A toss ended after it saved the state: its line may be owed, and its
  // packets may still be in the inbound.
  const bool unfinished = !state.merged.empty() || state.untold > 0;
  const uint32_t owed = state.untold > 0 && !TossedLineSince(state.logMark) ? state.untold : 0;
  std::vector<Merged> merged;
  StateIndex index(config, state);
  for (const fs::path& path : packets) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) continue;  // gone meanwhile
    if (size > kMaxPacketSize) {
      const std::string reason =
          "oversized: " + std::to_string(size) + " bytes (at most " + std::to_string(kMaxPacketSize) + ")";
      RefusePacket(path, "unknown", reason, report);
      RecordRefusal(config, state, index, "unknown", reason, now);
      continue;
    }
    std::string bytes;
    FileFailure failure;
    if (ReadWholeFile(path.string(), kMaxPacketSize + 1, bytes, failure) != WholeRead::Read) continue;
    const Verdict verdict = Judge(config, state, index, bytes);
    if (verdict.kind == Verdict::Refuse) {
      RefusePacket(path, verdict.sender, verdict.reason, report);
      RecordRefusal(config, state, index, verdict.sender, verdict.reason, now);
      continue;
    }
    if (verdict.kind == Verdict::Accept) {
      Merge(config, state, index, verdict, now);
      ++report.accepted;
    } else {
      ++report.alreadyMerged;
    }
    merged.push_back({path, verdict.digest});
  }
  // The state names what was merged before anything leaves the inbound,
  // and what the log is owed before the line is written: a toss ended at
  // any moment leaves the next one to finish without a refusal or a line
  // twice.
  const bool saving = report.accepted > 0 || report.refused > 0 || unfinished;
  const uint32_t told = static_cast<uint32_t>(report.accepted) + owed;
  if (saving) {
    std::vector<Digest> digests;
    for (const Merged& packet : merged) digests.push_back(packet.digest);
    if (!SaveState(state, digests, told, report)) return report;
  }
  if (told > 0) DoorLog("League: Tossed " + std::to_string(told) + " packet(s)");
  std::vector<Digest> left;
  for (const Merged& packet : merged) {
    if (::unlink(packet.path.c_str()) == 0 || errno == ENOENT) continue;
    const std::string why = FailureOf("remove", packet.path.string(), errno).Text();
    DoorLog("League: Can't remove a merged packet: " + why);
    report.problems.push_back(why);
    left.push_back(packet.digest);
  }
  if (saving && !SaveState(state, left, 0, report)) report.failure.clear();
  bool bulletinFailed = false;
  BuildLeagueBulletins(config, ComputeView(config, state, OwnSnapshot(), now), &bulletinFailed);
  if (bulletinFailed) report.problems.push_back("the league bulletins were not all written (the log says why)");
  return report;
}

}  // namespace league
