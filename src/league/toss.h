// `toss`: every league packet (*.qlp, any case) in the board's Inbound is
// checked, merged and taken out of the inbound. Refused packets go to
// League/Bad with a log line naming the file, the sender and the reason:
//   another league (<id>), not a member, bad HMAC,
//   old sequence number <n> (last accepted <m>), malformed: <what>,
//   oversized: <n> bytes (at most 1048576)
// A packet already merged (one the state names as merged by a toss not yet
// finished, or the same sequence number and bytes as the last one accepted
// from its sender) is simply removed: that is what a toss killed after
// writing the state and before cleaning the inbound leaves behind.
//
// Order, so that a kill at any moment leaves whole files and the next toss
// finishes the job: refusals are moved (a rename), then logged; the merged
// state is written whole with the digests of the packets merged and the
// count its "Tossed" line owes (and where the log ended); the line is
// logged; only then are the merged packets removed, and the state written
// again without them; the league bulletins are rebuilt last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_config.h"

namespace league {

struct TossReport {
  int accepted = 0;
  int refused = 0;
  int moved = 0;  // of the refused, those now in League/Bad
  int alreadyMerged = 0;
  std::vector<std::string> refusals;  // "<file>: <reason>", and " (not moved: <why>)" for one left in place
  std::vector<std::string> problems;  // what the toss could not finish (a move, a removal, a bulletin)
  std::string failure;                // why the toss could not be done; empty when done
};

TossReport TossLeague(const LeagueConfig& config, int64_t now);

}  // namespace league
