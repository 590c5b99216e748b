/*
 * Puts the stored league state next to a fresh count of the packets that still wait for the
 * mailer, and prints both as text or JSON. ShowLeagueStatus loads the state, PacketsWaiting makes
 * an entry per configured link, and the chosen printer gets both with one `now`, so all ages are
 * measured from the same moment. A time or sequence of zero means "not yet" and becomes null in
 * JSON and words such as "never" in text. The coordinator sees a row for each member, a member its
 * own acknowledgement and refusal.
 */
#include "sysop/league_status.h"

#include <filesystem>
#include <sys/stat.h>

#include "league/ftn_address.h"
#include "league/ini_file.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "util/file_rewrite.h"

namespace sysop {

namespace {

using namespace league;
namespace fs = std::filesystem;

bool IsPacket(const std::string& leaf) {
  return leaf.size() > 4 && leaf[0] != '.' && SameWord(std::string_view(leaf).substr(leaf.size() - 4), ".qlp");
}

// lstat does not follow links, so only a regular file itself counts. A file the mailer took away
// since its name was read is passed over. The first packet sets oldest, as zero stands for none so
// far; later ones only lower it.
void Count(WaitingPackets& waiting, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ++waiting.packets;
  if (waiting.oldest == 0 || st.st_mtime < waiting.oldest) waiting.oldest = st.st_mtime;
}

// The packets a .flo names that are still there (the mailer removes each
// line's file once sent, and the line with it).
void CountFlow(WaitingPackets& waiting) {
  std::string lines;
  FileFailure failure;
  // A flow file that is missing or can't be read leaves the count at zero.
  if (ReadWholeFile(waiting.path, 1024 * 1024, lines, failure) != WholeRead::Read) return;
  std::size_t at = 0;
  while (at < lines.size()) {
    // A last line without a newline ends at the end of the text; `at` then moves one past the size
    // and the loop stops.
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // In a flow file the first character may tell the mailer what to do with the file after
    // sending. It is taken off to leave the bare path: "^/m/a.qlp" is looked up as /m/a.qlp.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (IsPacket(fs::path(line).filename().string())) Count(waiting, line);
  }
}

std::string When(int64_t seconds) { return seconds == 0 ? std::string("never") : IsoTime(seconds); }

// A unit is used from two of it upward, and the rest is cut off: 119 stays "119 second(s)", 120 is
// "2 minute(s)", 7199 is "119 minute(s)" and 7200 is "2 hour(s)". The caller must keep negative
// values out.
std::string Age(int64_t seconds) {
  if (seconds < 120) return std::to_string(seconds) + " second(s)";
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minute(s)";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " hour(s)";
  return std::to_string(seconds / 86400) + " day(s)";
}

std::string JsonTime(int64_t seconds) { return seconds == 0 ? std::string("null") : JsonString(IsoTime(seconds)); }

// The sequence alone decides whether there is an object; a time of zero inside it becomes null by
// itself.
std::string JsonAccepted(uint64_t sequence, int64_t at) {
  if (sequence == 0) return "null";
  return "{\"sequence\":" + std::to_string(sequence) + ",\"time\":" + JsonTime(at) + "}";
}

// Here the time decides, so a reason without a time is not shown.
std::string JsonRefused(int64_t at, const std::string& reason) {
  if (at == 0) return "null";
  return "{\"time\":" + JsonTime(at) + ",\"reason\":" + JsonString(reason) + "}";
}

// The coordinator's table is as of now, while a member's is as old as the last one it was sent,
// hence the two sources of as_of.
void StatusJson(Output& output, const LeagueConfig& config, const LeagueState& state,
                const std::vector<WaitingPackets>& waiting, int64_t now) {
  const bool coordinator = config.IsCoordinator();
  output.out << "{\"league\":" << JsonString(config.name) << ",\"id\":" << JsonString(config.id)
             << ",\"address\":" << JsonString(AddressText(config.address))
             << ",\"coordinator\":" << (coordinator ? "true" : "false")
             << ",\"as_of\":" << JsonTime(coordinator ? now : state.tableTime)
             << ",\"last_sent\":" << JsonAccepted(state.lastSequence, state.lastSentAt);
  if (!coordinator) {
    output.out << ",\"acknowledged\":" << JsonAccepted(state.own.accepted, state.own.acceptedAt)
               << ",\"refused\":" << JsonRefused(state.own.refusedAt, state.own.refusal);
  } else {
    output.out << ",\"members\":[";
    for (std::size_t i = 0; i < config.links.size(); ++i) {
      const LeagueLink& link = config.links[i];
      const Acknowledgement* ack = state.FindAck(AddressText(link.address));
      // Stands in for a member without a record so that one line prints both cases. Its sequence
      // and times must default to zero to come out as null.
      const Acknowledgement none;
      const Acknowledgement& a = ack != nullptr ? *ack : none;
      output.out << (i ? ",\n " : "") << "{\"address\":" << JsonString(AddressText(link.address))
                 << ",\"name\":" << JsonString(link.name) << ",\"accepted\":" << JsonAccepted(a.accepted, a.acceptedAt)
                 << ",\"refused\":" << JsonRefused(a.refusedAt, a.refusal) << "}";
    }
    output.out << "]";
  }
  output.out << ",\"refused_here\":" << JsonRefused(state.refusedAt, state.refusal) << ",\"waiting\":[";
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const WaitingPackets& w = waiting[i];
    // With no packets oldest is still zero and would give an age counted from 1970, so null is
    // printed. A file time ahead of this clock is held at zero seconds.
    output.out << (i ? ",\n " : "") << "{\"address\":" << JsonString(w.address) << ",\"path\":" << JsonString(w.path)
               << ",\"packets\":" << w.packets << ",\"oldest_seconds\":"
               << (w.packets == 0 ? std::string("null") : std::to_string(std::max<int64_t>(0, now - w.oldest))) << "}";
  }
  output.out << "]}\n";
}

void StatusText(Output& output, const LeagueConfig& config, const LeagueState& state,
                const std::vector<WaitingPackets>& waiting, int64_t now) {
  const bool coordinator = config.IsCoordinator();
  output.out << Utf8Of(config.name) << " (" << Utf8Of(config.id) << "), seen from " << AddressText(config.address)
             << " \"" << Utf8Of(config.board) << "\"" << (coordinator ? ", the coordinator" : ", a member") << "\n\n";
  if (coordinator) {
    output.out << "The table: as of now (made from each member's latest snapshot)\n";
    // The "#12 at " part is left out when nothing was sent, and When then supplies "never".
    output.out << "Last sent: " << (state.lastSequence ? "#" + std::to_string(state.lastSequence) + " at " : "")
               << When(state.lastSentAt) << "\n\nMembers:\n";
    for (const LeagueLink& link : config.links) {
      const Acknowledgement* ack = state.FindAck(AddressText(link.address));
      output.out << "  " << Padded(AddressText(link.address), 14) << " " << Padded(link.name, 32) << " ";
      // A member can have a record with nothing accepted, for instance when its snapshots were
      // only refused, so the accepted number is tested as well as the pointer. The refusal is
      // added to the same row whatever was accepted.
      if (ack == nullptr || ack->accepted == 0) output.out << "no snapshot accepted yet";
      else output.out << "snapshot #" << ack->accepted << " accepted at " << IsoTime(ack->acceptedAt);
      if (ack != nullptr && ack->refusedAt != 0)
        output.out << "; last refused at " << IsoTime(ack->refusedAt) << ": " << Utf8Of(ack->refusal);
      output.out << "\n";
    }
  } else {
    output.out << "The table from the coordinator: " << (state.tableTime ? "as of " + IsoTime(state.tableTime) : "none yet")
               << "\n";
    output.out << "Last sent:         " << (state.lastSequence ? "#" + std::to_string(state.lastSequence) + " at " : "")
               << When(state.lastSentAt) << "\n";
    output.out << "Last acknowledged: "
               << (state.own.accepted ? "#" + std::to_string(state.own.accepted) + " accepted at " +
                                            IsoTime(state.own.acceptedAt)
                                      : std::string("none yet"))
               << "\n";
    output.out << "Last refused:      "
               << (state.own.refusedAt ? IsoTime(state.own.refusedAt) + ": " + Utf8Of(state.own.refusal)
                                       : std::string("never"))
               << "\n";
  }
  // These are packets this board itself turned down, apart from the refusals above, which concern
  // snapshots a member sent.
  output.out << "\nRefused by this board's toss: "
             << (state.refusedAt ? IsoTime(state.refusedAt) + ": " + Utf8Of(state.refusal) + " (see League/Bad and the log)"
                                 : std::string("nothing"))
             << "\n\nWaiting for the mailer:\n";
  for (const WaitingPackets& w : waiting) {
    output.out << "  " << Padded(w.address, 14) << " " << w.packets << " packet(s)";
    if (w.packets > 0) output.out << ", the oldest " << Age(std::max<int64_t>(0, now - w.oldest)) << " old";
    output.out << " (" << w.path << ")\n";
  }
}

}  // namespace

// The result keeps the order of config.links and has an entry for a link with nothing waiting too.
// A filebox belongs to one link, so its files are counted directly; an outbound directory can
// serve several links, so there the link's own flow file tells which packets are its.
std::vector<WaitingPackets> PacketsWaiting(const LeagueConfig& config) {
  std::vector<WaitingPackets> all;
  for (const LeagueLink& link : config.links) {
    WaitingPackets waiting;
    waiting.address = AddressText(link.address);
    if (!link.outbox.empty()) {
      waiting.path = link.outbox;
      std::error_code error;
      for (fs::directory_iterator it(link.outbox, error), end; !error && it != end; it.increment(error))
        if (IsPacket(it->path().filename().string())) Count(waiting, it->path().string());
    } else {
      waiting.path = FlowFileFor(link.flow, config.address, link.address);
      CountFlow(waiting);
    }
    all.push_back(waiting);
  }
  return all;
}

// Only a broken state ends the command; any other result goes on and prints what the state holds.
// `now` is in seconds since 1970, as it is compared with file times.
int ShowLeagueStatus(Output& output, const LeagueConfig& config, int64_t now) {
  LeagueState state;
  std::string why;
  if (ReadLeagueState(state, why) == StateRead::Broken) {
    output.err << "quabbler-sysop: " << why << "\n";
    return kExitProblem;
  }
  const std::vector<WaitingPackets> waiting = PacketsWaiting(config);
  if (output.json) StatusJson(output, config, state, waiting, now);
  else StatusText(output, config, state, waiting, now);
  return kExitOk;
}

}  // namespace sysop
