// The league as a board shows it: the boards (with whether each is stale)
// and the league ten. On the coordinator it is made from its own top ten
// and each member's latest snapshot; on a member it is the latest table
// from the coordinator as it came (its stale flags included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_config.h"
#include "league/league_state.h"
#include "league/packet.h"

namespace league {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

struct BoardView {
  std::string address;
  std::string name;
  int64_t lastSeen = 0;  // 0: never heard from
  bool stale = true;
  int callers = 0;
};

struct LeagueView {
  std::vector<BoardView> boards;
  std::vector<TenEntry> top;  // best first
  int64_t asOf = 0;           // when the table was made (a member: by the coordinator); 0: never

  // The board name of `address` (empty when unknown).
  std::string BoardName(const std::string& address) const;
};

// The board's own snapshot: the callers of its top ten, best first (all
// that the league ten could ever take from one board).
std::vector<LeagueEntry> OwnSnapshot();

// Whether a board last heard from at `lastSeen` is stale at `now`.
bool IsStale(int64_t lastSeen, int64_t now, int expireDays);

// The ten best of the boards' entries: score first, then the board's
// address, then the place on its board. A caller is (board, name).
std::vector<TenEntry> BestTen(const std::vector<std::pair<std::string, std::vector<LeagueEntry>>>& boards);

LeagueView ComputeView(const LeagueConfig& config, const LeagueState& state, const std::vector<LeagueEntry>& own,
                       int64_t now);

// What the coordinator's tables name of the league: the boards every
// member's table carries (the coordinator and the boards of the ten, in the
// league's order) and the ten. A member sees no other board, so each
// member's table adds its own board alone, and a table stays the same size
// however many boards the league has.
struct SharedTable {
  std::vector<BoardSummary> boards;
  std::vector<TenEntry> ten;
  // Whether `address` is one of `boards`.
  bool Names(const std::string& address) const;
};
SharedTable ShareOf(const LeagueView& view);
BoardSummary SummaryOf(const BoardView& board);

// "2027-01-01T04:20:00Z"; "" for 0.
std::string IsoTime(int64_t seconds);

}  // namespace league
