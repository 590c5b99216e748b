/*
 * Plays a level through its LevelRun and boils the result down to a LevelReport, then renders that
 * report as text or as drawn maps. SurveyLevel first takes a route from Search and replays it with
 * TraceRoute, then lets Exploration build a graph of resting states whose backward walk from the
 * goal sorts out the dead ends, and finally checks the stored maps' prizes and critters against
 * both. All these steps drive the same LevelRun and leave it changed, so each one sets the state
 * it needs before it plays. ReportText and RouteMaps read the finished report and fetch map images
 * by store position.
 */
#include "search/level_survey.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "maps/map_store.h"
#include "search/dead_end_watch.h"
#include "game/level_run.h"
#include "game/shots.h"
#include "shell/levels.h"

namespace level_search {

namespace {

// The plain image of a store position, the sysop's maps being those of the
// run it is handed.
MapImage PlainImageOf(const LevelRun& run, int position) { return PlainImage(position, run.SysopMaps()); }

// Dead ends per level tried with the program's own test: the first ones
// entered from a state that could still win, and a sample of the rest.
constexpr std::size_t kFirstDeadEndsTried = 40;
constexpr std::size_t kAnnouncementSample = 6;

bool IsPrize(uint8_t code) { return code == CellHealth || code == CellAmmo || code == CellBonus; }

// What a later command can depend on, besides the place and the ammunition.
bool ChangesTheWay(uint8_t code) { return code == CellThinWall || code == CellThinFloor || code == CellAmmo; }

// The grid offsets of the prizes of `before` that are gone in `after`.
std::vector<std::size_t> PrizesGone(const std::string& before, const std::string& after) {
  // Both grids must be of the same map and equally long, since an offset found in the first is
  // used to index the second. A prize cell counts as gone on any change of its code, whatever
  // replaced it.
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (IsPrize(static_cast<uint8_t>(before[i])) && after[i] != before[i]) gone.push_back(i);
  return gone;
}

// A cell of a map told by store position, column and row.
std::tuple<int, int, int> CellAt(int position, std::size_t offset) {
  // Offsets count from 0 row by row, while columns and rows count from 1: offset 0 is (1, 1) and
  // offset kMapColumns is (1, 2).
  return {position, static_cast<int>(offset % kMapColumns) + 1, static_cast<int>(offset / kMapColumns) + 1};
}

// Every resting state, told apart exactly, with the commands between them.
class Exploration {
 public:
  // Keeps references to both arguments, so the run and the clock must outlive the exploration.
  Exploration(LevelRun& run, const ElapsedMs& clock) : run_(run), clock_(clock) {}

  // A node is named by its index in nodes_, which stays fixed because nodes are only appended. The
  // same index may stand in from more than once, when several keys lead from one state to this
  // one.
  struct Node {
    RestState state;
    bool reachesGoal = false;
    std::vector<uint32_t> from;  // the nodes with a command to this one
  };

  // Breadth first, with nodes_ itself as the queue and next as its head. The bound is tested
  // before a node is expanded, not per key, so the last expansion may carry the count somewhat
  // past maxStates. If the level does not come to rest at its start, there are no nodes and
  // Exhausted() stays false.
  void Run(const LevelToSearch& level, std::size_t maxStates) {
    uint64_t ms = 0;
    if (!StartAtRest(run_, clock_, level, ms)) return;
    Add(Capture(), -1);
    std::deque<uint32_t> goals;
    std::size_t next = 0;
    std::vector<Move> moves;
    for (; next < nodes_.size() && nodes_.size() < maxStates; ++next) {
      for (char key : kPlayKeys) {
        // The previous key has moved the game on, so the state is put back before each key. Nodes
        // are reached by index here because Add may grow the vector and invalidate references into
        // it.
        states_.Restore(run_, nodes_[next].state);
        const int position = nodes_[next].state.position;
        const Outcome outcome = RunMove(run_, clock_, key, moves);
        // Noted before the outcome is looked at, so a prize taken by a command that ends at the
        // goal, or in no resting state, counts as taken too.
        NoteTaken(position, states_.GridOf(run_, nodes_[next].state));
        if (outcome == Outcome::Goal && !nodes_[next].reachesGoal) {
          nodes_[next].reachesGoal = true;
          goals.push_back(static_cast<uint32_t>(next));
        }
        if (outcome != Outcome::Rest) continue;
        Add(Capture(), static_cast<int>(next));
      }
    }
    // When the bound ends the loop, the nodes from next on have no commands recorded. A false
    // reachesGoal then proves nothing, neither for them nor for the nodes that lead to them.
    exhausted_ = next >= nodes_.size();
    // Back from the goal along the commands: whatever reaches it is no dead end.
    while (!goals.empty()) {
      // A node is flagged when it is queued, so it is queued once and cycles end. With commands 0
      // to 1 to 2 and the goal taken from 2, the queue starts with 2, which flags 1, which flags
      // 0.
      const uint32_t at = goals.front();
      goals.pop_front();
      for (uint32_t before : nodes_[at].from)
        if (!nodes_[before].reachesGoal) {
          nodes_[before].reachesGoal = true;
          goals.push_back(before);
        }
    }
  }

  const std::vector<Node>& Nodes() const { return nodes_; }
  bool Exhausted() const { return exhausted_; }
  const std::set<std::tuple<int, int, int>>& Taken() const { return taken_; }
  std::set<int> Positions() const {
    std::set<int> positions;
    for (const Node& n : nodes_) positions.insert(n.state.position);
    return positions;
  }

 private:
  Node Capture() {
    Node n;
    n.state = states_.Capture(run_);
    return n;
  }

  // The prizes of the map before the command that are gone after it.
  void NoteTaken(int position, const std::string& before) {
    if (PositionOfBuffer(run_) != position) return;  // a portal: the old map is left as it was
    for (std::size_t i : PrizesGone(before, GridBytes(run_))) taken_.insert(CellAt(position, i));
  }

  // Two states with the same key become one node. Health and bonus prizes are left out, so states
  // that differ just in those are merged. Ammunition takes two bytes: 300 is stored as 44 and 1.
  // The position comes first and fixes which cells follow, so keys of one map line up cell by
  // cell.
  std::string KeyOf(const Node& n) {
    const RestState& s = n.state;
    const std::string& grid = states_.GridOf(run_, s);
    std::string key;
    key += static_cast<char>(s.position);
    key += static_cast<char>(s.column);
    key += static_cast<char>(s.row);
    key += static_cast<char>(s.ladder);
    key += static_cast<char>(s.ammo & 0xFF);
    key += static_cast<char>(s.ammo >> 8);
    for (uint32_t cell : Watched(s.position)) key += grid[cell] == 0 ? '0' : '1';
    return key;
  }

  // The cells are picked from the plain map, not the current grid, so a wall already shot away
  // keeps its place in the key. The returned reference stays good while other positions are added,
  // as std::map does not move its entries.
  const std::vector<uint32_t>& Watched(int position) {
    auto it = watched_.find(position);
    if (it == watched_.end()) it = watched_.emplace(position, CellsWhere(states_.Plain(run_, position), ChangesTheWay)).first;
    return it->second;
  }

  // The index offered to ids_ is the size of nodes_ before the push, which keeps the two in step.
  // For a known state the new snapshot is dropped and just the link from the parent is added; the
  // start has parent -1 and gets no link.
  void Add(const Node& n, int parent) {
    const auto [it, added] = ids_.try_emplace(KeyOf(n), static_cast<uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(n);
    if (parent >= 0) nodes_[it->second].from.push_back(static_cast<uint32_t>(parent));
  }

 public:
  // Puts the game in the state of node `i`.
  void Enter(std::size_t i) { states_.Restore(run_, nodes_[i].state); }

 private:
  LevelRun& run_;
  const ElapsedMs& clock_;
  std::vector<Node> nodes_;
  bool exhausted_ = false;
  RestStates states_;
  std::unordered_map<std::string, uint32_t> ids_;
  std::map<int, std::vector<uint32_t>> watched_;
  std::set<std::tuple<int, int, int>> taken_;
};

// The figure's places along the shortest route, and what it took and fired.
struct RouteTrace {
  std::set<std::tuple<int, int, int>> places;  // position, head column, head row
  std::set<std::tuple<int, int, int>> taken;
  int shots = 0;
  int packs = 0;
};

// Replays the route from the level's start, handing follow to each RunCommand to compare the grid
// with the one last seen. The run with key 0 before the first move lets the places and prizes of
// that opening stretch be traced as well.
RouteTrace TraceRoute(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, const std::vector<Move>& route) {
  RouteTrace trace;
  StartLevelForSearch(run, level);
  int position = PositionOfBuffer(run);
  std::string grid = GridBytes(run);
  const auto follow = [&] {
    const int now = PositionOfBuffer(run);
    // Grids are compared only within one map. After a change of map the new grid becomes the
    // baseline, since differences between two maps would otherwise pass for prizes taken.
    if (now == position) {
      std::string after = GridBytes(run);
      for (std::size_t i : PrizesGone(grid, after)) {
        trace.taken.insert(CellAt(now, i));
        // The old grid still tells what kind of prize it was, so this has to come before the grid
        // is replaced.
        if (grid[i] == static_cast<char>(CellAmmo)) ++trace.packs;
      }
      grid = std::move(after);
    } else {
      position = now;
      grid = GridBytes(run);
    }
    trace.places.insert({now, run.FigureColumn, run.FigureRow});
  };
  uint64_t ms = 0;
  RunCommand(run, clock, 0, ms, 200, follow);
  for (const Move& move : route) {
    // Shots are counted by key pressed, whether or not they hit something.
    if (move.key == ',' || move.key == '.') ++trace.shots;
    RunCommand(run, clock, move.key, ms, 200, follow);
  }
  return trace;
}

// The cells a critter's walk sweeps: from where it stands, as far each way
// as the game lets it move (free cells, ground under it, inside the map).
CritterFinding Sweep(const MapImage& map, int position, int slot) {
  const ConstCritterRecord critter = map.Critter(slot);
  CritterFinding found;
  found.position = position;
  found.slot = slot;
  found.kind = critter.Kind();
  const int top = critter.Row(), width = critter.Width(), height = critter.Height();
  // Tests the whole body with its left edge at the given column. A critter of width 3 can have its
  // left edge at 1 to 77, as its right edge may not pass 79. The ground must be solid under its
  // full width, but is not looked at when the row below the body is 20 or more.
  const auto mayStand = [&](int left) {
    if (left < 1 || left + width - 1 > 79) return false;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x)
        if (map.Cell(x, y) != CellEmpty) return false;
    if (top + height < 20)
      for (int x = left; x < left + width; ++x)
        if (map.Cell(x, top + height) == CellEmpty) return false;
    return true;
  };
  // The place the critter starts from is not tested, so one hemmed in on both sides sweeps just
  // its own body. Both variables hold left edges: if they end at 8 and 15 for width 3, the sweep
  // is columns 8 to 17.
  int left = critter.Column(), right = critter.Column();
  while (mayStand(left - 1)) --left;
  while (mayStand(right + 1)) ++right;
  found.left = left;
  found.right = right + width - 1;
  found.top = top;
  found.bottom = top + height - 1;
  return found;
}

// The figure's body is three columns centred on the head and three rows from the head down. A head
// at (10, 5) covers columns 9 to 11 and rows 5 to 7, so it meets a sweep that begins at column 11
// but not one that begins at 12.
bool Overlaps(const CritterFinding& c, int column, int row) {
  return column + 1 >= c.left && column - 1 <= c.right && row + 2 >= c.top && row <= c.bottom;
}

const char* PrizeName(uint8_t code) {
  switch (code) {
    case CellHealth: return "health";
    case CellAmmo: return "ammunition";
    default: return "bonus";
  }
}

}  // namespace

LevelReport SurveyLevel(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, std::size_t maxStates) {
  LevelReport report;
  report.level = level.number;
  report.title = level.entry.Title;
  Search search(run, clock, level);
  report.finishable = search.Run();
  const std::vector<Move> route = search.Path();
  report.routeCommands = route.size();
  for (const Move& m : route) report.routeMs += m.ms;
  const RouteTrace trace = TraceRoute(run, clock, level, route);
  report.ammoNeeded = trace.shots;
  report.route.assign(trace.places.begin(), trace.places.end());

  Exploration exploration(run, clock);
  exploration.Run(level, maxStates);
  report.states = exploration.Nodes().size();
  {
    // The set folds together nodes that differ in ammunition, ladder or cells but rest at the same
    // place.
    std::set<std::tuple<int, int, int>> places;
    for (const auto& n : exploration.Nodes()) places.insert({n.state.position, n.state.column, n.state.row});
    report.restingPlaces.assign(places.begin(), places.end());
  }
  report.exhausted = exploration.Exhausted();
  // The exploration leaves the run in some late state, so the level is started again to read its
  // starting ammunition. A start of 2 with two packs on the route gives 2 + 3 * 2 = 8.
  StartLevelForSearch(run, level);
  report.ammoOnWay = run.Ammo + 3 * trace.packs;

  const auto& nodes = exploration.Nodes();
  // Filled in step with report.deadEnds, so one index k serves both: dead[k] is the node and
  // report.deadEnds[k] its entry.
  std::vector<std::size_t> dead;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!nodes[i].reachesGoal) {
      dead.push_back(i);
      const RestState& s = nodes[i].state;
      report.deadEnds.push_back({s.position, s.column, s.row, s.ammo});
    }
  // The program's own test, on every dead end a command enters from a state
  // that could still win (where a caller first finds no way on), up to a
  // bound, and on a sample spread over the others: each is a search.
  std::vector<std::size_t> tried;
  for (std::size_t k = 0; k < dead.size() && tried.size() < kFirstDeadEndsTried; ++k) {
    const auto& from = nodes[dead[k]].from;
    if (std::any_of(from.begin(), from.end(), [&nodes](uint32_t f) { return nodes[f].reachesGoal; }))
      tried.push_back(k);
  }
  // Indices are spread evenly from the first on: 100 dead ends give 0, 16, 33, 50, 66 and 83. With
  // no dead ends the sample is 0, the loop does not run and nothing is divided by zero.
  const std::size_t sample = std::min(kAnnouncementSample, dead.size());
  for (std::size_t k = 0; k < sample; ++k) tried.push_back(k * dead.size() / sample);
  report.deadEndsTried = tried.size();
  DeadEndWatch deadEnds;  // the survey's own, its answers fresh
  for (std::size_t k : tried) {
    exploration.Enter(dead[k]);
    if (deadEnds.GoalStillReachable(run)) report.unannounced.push_back(report.deadEnds[k]);
  }

  // Maps are taken from the resting states found, so a map on which the figure did not come to
  // rest adds no prizes or critters to the report.
  for (int position : exploration.Positions()) {
    const MapImage map = PlainImageOf(run, position);
    for (int y = 1; y <= kMapRows; ++y)
      for (int x = 1; x <= kMapColumns; ++x)
        if (IsPrize(map.Cell(x, y))) {
          const auto at = std::make_tuple(position, x, y);
          report.prizes.push_back({position, x, y, map.Cell(x, y), exploration.Taken().count(at) > 0,
                                   trace.taken.count(at) > 0});
        }
    for (int slot = 1; slot <= kCritterSlots; ++slot) {
      if (!map.Critter(slot).Present()) continue;
      CritterFinding critter = Sweep(map, position, slot);
      for (const auto& [p, column, row] : trace.places)
        if (p == position && Overlaps(critter, column, row)) critter.meetsRoute = true;
      // Relies on this map's prizes having been gathered above. The list also holds those of
      // earlier maps, hence the test of position. A sweep of columns 10 to 20 guards prizes in
      // columns 9 to 21, on its own rows.
      for (const PrizeFinding& prize : report.prizes)
        if (prize.position == position && prize.row >= critter.top && prize.row <= critter.bottom &&
            prize.column >= critter.left - 1 && prize.column <= critter.right + 1)
          ++critter.prizesGuarded;
      report.critters.push_back(critter);
    }
  }
  return report;
}

std::string ReportText(const LevelRun& run, const LevelReport& report) {
  std::ostringstream out;
  out << "Level " << report.level << " \"" << report.title << "\"\n";
  if (!report.finishable) out << "  the goal cannot be reached\n";
  // Rounds to the nearest second: 1499 ms prints as 1, 1500 ms as 2.
  out << "  shortest route: " << report.routeCommands << " commands, " << (report.routeMs + 500) / 1000
      << " s from rest to rest\n";
  out << "  ammunition: the route fires " << report.ammoNeeded << ", start and packs on the way give "
      << report.ammoOnWay << " (slack " << report.ammoOnWay - report.ammoNeeded << ")\n";
  for (const CritterFinding& c : report.critters) {
    out << "  critter " << c.slot << " (kind " << c.kind << ") on " << PlainImageOf(run, c.position).MapTitle()
        << ", columns " << c.left << "-" << c.right << ", rows " << c.top << "-" << c.bottom << ": ";
    if (c.meetsRoute) out << "meets the route";
    if (c.meetsRoute && c.prizesGuarded > 0) out << ", ";
    if (c.prizesGuarded > 0) out << "guards " << c.prizesGuarded << " prize(s)";
    if (!c.meetsRoute && c.prizesGuarded == 0) out << "MEETS NOTHING";
    out << "\n";
  }
  int reachable = 0;
  for (const PrizeFinding& p : report.prizes) {
    if (p.reachable) ++reachable;
    if (!p.reachable)
      out << "  UNREACHABLE " << PrizeName(p.code) << " at (" << p.column << ", " << p.row << ") on "
          << PlainImageOf(run, p.position).MapTitle() << "\n";
  }
  out << "  prizes: " << reachable << " of " << report.prizes.size() << " reachable\n";
  out << "  dead ends: " << report.deadEnds.size() << " of " << report.states << " resting states"
      << (report.exhausted ? "" : " (the search stopped at its bound)") << ", " << report.deadEndsTried
      << " tried with the program's own test\n";
  // Prints the full count but at most the first five places, and nothing at all for an empty list.
  const auto list = [&out, &run](const char* what, const std::vector<DeadEnd>& ends) {
    if (ends.empty()) return;
    out << "  " << what << ": " << ends.size() << "\n";
    for (std::size_t i = 0; i < ends.size() && i < 5; ++i) {
      const DeadEnd& d = ends[i];
      out << "    at (" << d.column << ", " << d.row << ") on " << PlainImageOf(run, d.position).MapTitle() << " with "
          << d.ammo << " shots\n";
    }
  };
  list("dead ends", report.deadEnds);
  list("UNANNOUNCED dead ends, where the program still finds a way", report.unannounced);
  return out.str();
}

}  // namespace level_search

namespace level_search {

std::string RouteMaps(const LevelRun& run, const LevelReport& report) {
  // Indexed by cell code, one character for each code from 0 to 19, so the two percent signs are
  // codes 5 and 6 and not a format escape.
  static const char* const kLegend = " =-#|%%[:]^+*G$12345";
  std::map<int, std::vector<std::string>> maps;
  // A map is drawn when something is first marked on it, so maps without marks do not appear in
  // the output.
  const auto mapOf = [&maps, &run](int position) -> std::vector<std::string>& {
    auto it = maps.find(position);
    if (it == maps.end()) {
      const MapImage image = PlainImageOf(run, position);
      std::vector<std::string> rows(kMapRows, std::string(kMapColumns, ' '));
      for (int y = 1; y <= kMapRows; ++y)
        for (int x = 1; x <= kMapColumns; ++x) {
          const uint8_t code = image.Cell(x, y);
          rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = code < 20 ? kLegend[code] : '%';
        }
      it = maps.emplace(position, std::move(rows)).first;
    }
    return it->second;
  };
  // Parts of a body that hang over the map's edge are dropped. Just blanks and the two weaker
  // marks are overwritten, so walls, prizes and other map cells stay visible.
  const auto mark = [&](int position, int x, int y, char ch) {
    if (x < 1 || x > kMapColumns || y < 1 || y > kMapRows) return;
    char& cell = mapOf(position)[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
    if (cell == ' ' || cell == '~' || cell == '.') cell = ch;
  };
  // The order of the three passes decides what shows where they overlap: a resting place replaces
  // a sweep, and the route's body replaces both.
  for (const CritterFinding& c : report.critters)
    for (int y = c.top; y <= c.bottom; ++y)
      for (int x = c.left; x <= c.right; ++x) mark(c.position, x, y, '~');
  for (const auto& [position, column, row] : report.restingPlaces) mark(position, column, row, '.');
  for (const auto& [position, column, row] : report.route)
    for (int y = row; y <= row + 2; ++y)
      for (int x = column - 1; x <= column + 1; ++x) mark(position, x, y, 'o');
  std::string out;
  for (const auto& [position, rows] : maps) {
    out += "--- " + PlainImageOf(run, position).MapTitle() + "\n";
    for (const std::string& row : rows) out += row + "\n";
  }
  return out;
}

}  // namespace level_search
