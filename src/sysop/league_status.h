// `league status`: where this board stands with the league. On a member:
// its last snapshot sent, the last one the coordinator acknowledged, the
// last one it refused and why, and the time of the latest table; on the
// coordinator: per member, the last snapshot accepted and the last refusal.
// On both: the last packet this board's toss refused, and the packets
// waiting for each link's mailer (a filebox's packets, the packets a .flo
// names) with the age of the oldest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_config.h"
#include "sysop/text_out.h"

namespace sysop {

struct WaitingPackets {
  std::string address;
  std::string path;      // the filebox, or the .flo
  int packets = 0;
  int64_t oldest = 0;    // modification time of the oldest; 0 when none wait
};

// The league packets waiting for each link of `config`.
std::vector<WaitingPackets> PacketsWaiting(const league::LeagueConfig& config);

int ShowLeagueStatus(Output& output, const league::LeagueConfig& config, int64_t now);

}  // namespace sysop
