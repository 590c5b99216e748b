// `send`: a member writes its snapshot as one packet for the coordinator;
// the coordinator writes the league table as one packet for each member.
// Every packet has a sequence number above all this board made before
// (kept in the league's state, which is saved before any packet leaves, so
// a number is never used twice), and is handed to the link's mailer whole.
// The numbers start from the clock (its seconds times a million), so that a
// board whose state was lost or restored from a backup still numbers its
// packets above any its links accepted, and nobody refuses them as old.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_config.h"

namespace league {

struct SendOptions {
  bool onlyIfChanged = false;  // the door: nothing when the snapshot is the one sent last
  int lockWaitMs = 5000;       // for the league's lock
  int busyWaitMs = 3000;       // for a BSO node's busy flag
};

struct SendReport {
  int packets = 0;
  bool unchanged = false;             // onlyIfChanged, and nothing to send
  std::vector<std::string> problems;  // one per packet not handed over, or why nothing was
};

SendReport SendLeague(const LeagueConfig& config, int64_t now, const SendOptions& options);

// A send's first number: above `last`, and no lower than the clock's.
constexpr uint64_t kSequencesPerSecond = 1000000;
uint64_t FirstSequence(uint64_t last, int64_t now);

}  // namespace league
