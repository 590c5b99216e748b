#include "search/level_search.h"

#include <algorithm>
#include <cstring>

#include "game/collision.h"
#include "game/figure.h"
#include "game/game_loop.h"
#include "game/level_run.h"
#include "maps/map_store.h"
#include "game/play_screen.h"
#include "game/shots.h"
#include "maps/sysop_maps.h"
#include "shell/levels.h"
#include "shell/user_base.h"

namespace level_search {

std::string KeyName(char key) {
  switch (key) {
    case '4': return "left";
    case '6': return "right";
    case '8': return "up";
    case '2': return "down";
    case '7': return "jumpleft";
    case '9': return "jumpright";
    case ',': return "shootleft";
    case '.': return "shootright";
    default: return std::string(1, key);
  }
}

int PositionOfBuffer(LevelRun& run) {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> all;
    for (int p = 1; p <= kStoredImageCount; ++p) all.push_back(StoreImage(p).MapTitle());
    return all;
  }();
  const std::string title = run.Map.MapTitle();
  for (int p = 1; p <= kStoredImageCount; ++p)
    if (titles[static_cast<std::size_t>(p - 1)] == title) return p;
  // A sysop's maps follow the store; their titles are their own.
  const SysopMapTable& sysopMaps = run.SysopMaps();
  for (int k = 1; k <= sysopMaps.Count(); ++k)
    if (sysopMaps.At(k).MapTitle() == title) return kStoredImageCount + k;
  return 0;
}

void RemoveCritters(LevelRun& run) {
  for (int slot = 1; slot <= kCritterSlots; ++slot) run.Map.Critter(slot).SetColumn(0);
}

void PlayStep(LevelRun& run, char key) {
  if (key != 0) RunKeyCommand(run, key);
  CheckSpikes(run);
  ContinueJump(run);
  FallStep(run);
  MoveShots(run);
  ScrollMessage(run);
  RemoveCritters(run);  // a portal brings the new map's critters in
}

bool OnSpikes(LevelRun& run) {
  if (run.FigureRow >= 18) return false;
  for (int x = run.FigureColumn - 1; x <= run.FigureColumn + 1; ++x)
    if (run.Map.Cell(x, run.FigureRow + 3) == CellSpikes) return true;
  return false;
}

std::string GridBytes(LevelRun& run) {
  return std::string(reinterpret_cast<const char*>(run.Map.bytes.data() + kGridOffset), kMapColumns * kMapRows);
}

std::vector<uint32_t> CellsWhere(const MapImage& plain, bool (*pick)(uint8_t)) {
  std::vector<uint32_t> cells;
  for (uint32_t i = 0; i < kMapColumns * kMapRows; ++i)
    if (pick(plain.bytes[kGridOffset + i])) cells.push_back(i);
  return cells;
}

Outcome RunCommand(LevelRun& run, const ElapsedMs& clock, char key, uint64_t& ms, int maxSteps,
                   const std::function<void()>& afterStep) {
  const uint64_t start = clock();
  PlayStep(run, key);
  if (afterStep) afterStep();
  uint64_t lastChange = clock();
  // Title and grid together tell a changed map (a portal) and changed cells;
  // they are compared only after a step that wrote a cell or took a portal,
  // and copied again only when it changed them.
  std::array<uint8_t, kMapImageSize - kGridOffset> grid;
  std::array<uint8_t, 256> title;
  std::memcpy(grid.data(), run.Map.bytes.data() + kGridOffset, grid.size());
  std::memcpy(title.data(), run.Map.bytes.data(), title.size());
  const auto changedPart = [&run](auto& copy, std::size_t offset) {
    if (std::memcmp(copy.data(), run.Map.bytes.data() + offset, copy.size()) == 0) return false;
    std::memcpy(copy.data(), run.Map.bytes.data() + offset, copy.size());
    return true;
  };
  for (int step = 0; step < maxSteps; ++step) {
    if (run.LevelComplete || run.Health < 1) break;
    const int16_t c = run.FigureColumn, r = run.FigureRow, j = run.JumpPhase, h = run.Health;
    const bool l = run.OnLadder;
    const bool shots = ShotsInFlight(run) > 0;
    const uint32_t writes = run.Map.CellWrites(), portals = run.PortalsTaken;
    PlayStep(run, 0);
    if (afterStep) afterStep();
    const bool wrote = run.Map.CellWrites() != writes || run.PortalsTaken != portals;
    const bool cellsChanged = wrote && changedPart(grid, kGridOffset);
    const bool mapChanged = wrote && changedPart(title, 0);
    const bool changed = c != run.FigureColumn || r != run.FigureRow || j != run.JumpPhase || l != run.OnLadder ||
                         h != run.Health || shots || cellsChanged || mapChanged;
    const bool still = c == run.FigureColumn && r == run.FigureRow && j == run.JumpPhase && l == run.OnLadder && !shots;
    if (still && OnSpikes(run)) {
      ms = clock() - start;
      return Outcome::OnSpikes;
    }
    if (!changed) {
      ms = lastChange - start;
      return Outcome::Rest;
    }
    lastChange = clock();
  }
  ms = lastChange - start;
  if (run.LevelComplete && run.Health >= 1) return Outcome::Goal;
  if (run.Health < 1) return Outcome::Dead;
  return Outcome::Restless;
}

Outcome RunMove(LevelRun& run, const ElapsedMs& clock, char key, std::vector<Move>& moves) {
  moves.clear();
  uint64_t ms = 0;
  Outcome outcome = RunCommand(run, clock, key, ms);
  moves.push_back({key, ms});
  const char walk = key == '4' || key == '7' ? '4' : key == '6' || key == '9' ? '6' : 0;
  for (int i = 0; outcome == Outcome::OnSpikes && walk != 0 && i < kSpikeWalks; ++i) {
    outcome = RunCommand(run, clock, walk, ms);
    moves.push_back({walk, ms});
  }
  return outcome == Outcome::OnSpikes ? Outcome::Restless : outcome;
}

LevelToSearch LevelOfTable(int16_t level) { return {level, LevelTable[static_cast<std::size_t>(level)]}; }

void StartLevelForSearch(LevelRun& run, const LevelToSearch& level) {
  run = LevelRun(level.number, level.entry, run.Settings(), run.Kills(), run.Output(), run.SysopMaps(), run.Frames);
  LoadMap(run.Entry().MapName, 1, run.Map, run.SysopMaps());
  run.FigureColumn = run.Map.StartColumn();
  run.FigureRow = run.Map.StartRow();
  RemoveCritters(run);
}

bool StartAtRest(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, uint64_t& ms) {
  StartLevelForSearch(run, level);
  return RunCommand(run, clock, 0, ms) == Outcome::Rest;
}

RestState RestStates::Capture(LevelRun& run) {
  RestState s;
  s.position = PositionOfBuffer(run);
  s.grid = GridId(run, s.position);
  s.column = run.FigureColumn;
  s.row = run.FigureRow;
  s.health = run.Health;
  s.ammo = run.Ammo;
  s.ladder = run.OnLadder;
  return s;
}

bool RestStates::GridUnchanged(const LevelRun& run) const {
  return synced_ && run.Map.CellWrites() == syncedWrites_ && run.PortalsTaken == syncedPortals_;
}

void RestStates::NoteGridKnown(const LevelRun& run) {
  synced_ = true;
  syncedWrites_ = run.Map.CellWrites();
  syncedPortals_ = run.PortalsTaken;
}

uint32_t RestStates::GridId(LevelRun& run, int position) {
  const uint8_t* grid = run.Map.bytes.data() + kGridOffset;
  if (lastGrid_ < grids_.size() &&
      (static_cast<uint8_t>((*grids_[lastGrid_])[0]) | static_cast<uint8_t>((*grids_[lastGrid_])[1]) << 8) == position &&
      (GridUnchanged(run) || std::memcmp(lastCells_.data(), grid, kGridCells) == 0)) {
    NoteGridKnown(run);
    return lastGrid_;
  }
  const uint8_t* plain = Plain(run, position).bytes.data() + kGridOffset;
  std::string changes;
  changes.push_back(static_cast<char>(position & 0xFF));
  changes.push_back(static_cast<char>(position >> 8));
  // Eight cells at a time: most of them are as in the plain image.
  for (std::size_t from = 0; from < kGridCells; from += 8) {
    const std::size_t to = std::min(from + 8, kGridCells);
    if (to - from == 8) {
      uint64_t mine = 0, theirs = 0;
      std::memcpy(&mine, grid + from, 8);
      std::memcpy(&theirs, plain + from, 8);
      if (mine == theirs) continue;
    }
    for (std::size_t i = from; i < to; ++i) {
      if (grid[i] == plain[i]) continue;
      changes.push_back(static_cast<char>(i & 0xFF));
      changes.push_back(static_cast<char>(i >> 8));
      changes.push_back(static_cast<char>(grid[i]));
    }
  }
  const auto [it, added] = gridIds_.try_emplace(std::move(changes), static_cast<uint32_t>(grids_.size()));
  if (added) grids_.push_back(&it->first);
  lastGrid_ = it->second;
  std::memcpy(lastCells_.data(), grid, kGridCells);
  NoteGridKnown(run);
  return lastGrid_;
}

void RestStates::PutGrid(LevelRun& run, int position, uint32_t id) {
  uint8_t* grid = run.Map.bytes.data() + kGridOffset;
  std::memcpy(grid, Plain(run, position).bytes.data() + kGridOffset, kGridCells);
  const std::string& changes = *grids_[id];
  for (std::size_t at = 2; at + 2 < changes.size(); at += 3) {
    const std::size_t cell = static_cast<uint8_t>(changes[at]) | static_cast<std::size_t>(static_cast<uint8_t>(changes[at + 1])) << 8;
    grid[cell] = static_cast<uint8_t>(changes[at + 2]);
  }
}

std::string RestStates::GridOf(const LevelRun& run, const RestState& state) {
  const uint8_t* plain = Plain(run, state.position).bytes.data() + kGridOffset;
  std::string grid(reinterpret_cast<const char*>(plain), kGridCells);
  const std::string& changes = *grids_[state.grid];
  for (std::size_t at = 2; at + 2 < changes.size(); at += 3) {
    const std::size_t cell = static_cast<uint8_t>(changes[at]) | static_cast<std::size_t>(static_cast<uint8_t>(changes[at + 1])) << 8;
    grid[cell] = changes[at + 2];
  }
  return grid;
}

// Within one map only the grid and the critters' slots change in a search,
// and the critters are taken off, so a state on the map that is loaded (the
// same title, start and portals) puts back its grid alone.
void RestStates::Restore(LevelRun& run, const RestState& s) {
  const MapImage& plain = Plain(run, s.position);
  const auto same = [&run, &plain](std::size_t from, std::size_t to) {
    return std::memcmp(run.Map.bytes.data() + from, plain.bytes.data() + from, to - from) == 0;
  };
  const bool sameMap = same(0, kCrittersOffset) && same(kPortalsOffset, kGridOffset);
  if (!sameMap) run.Map = plain;
  if (s.grid == lastGrid_) {
    // A command that wrote no cell and took no portal left the grid as it was.
    if (!sameMap || !GridUnchanged(run))
      std::memcpy(run.Map.bytes.data() + kGridOffset, lastCells_.data(), kGridCells);
  } else {
    PutGrid(run, s.position, s.grid);
    std::memcpy(lastCells_.data(), run.Map.bytes.data() + kGridOffset, kGridCells);
    lastGrid_ = s.grid;
  }
  NoteGridKnown(run);
  RemoveCritters(run);
  run.FigureColumn = s.column;
  run.FigureRow = s.row;
  run.JumpPhase = 0;
  run.OnLadder = s.ladder;
  run.Health = s.health;
  run.Ammo = s.ammo;
  run.LevelComplete = false;
  run.MessageText.clear();
  run.ClearShotSlots();
}

const MapImage& RestStates::Plain(const LevelRun& run, int position) {
  auto it = plain_.find(position);
  if (it == plain_.end()) it = plain_.emplace(position, PlainImage(position, run.SysopMaps())).first;
  return it->second;
}

bool Search::Run(std::size_t maxStates) {
  uint64_t ms = 0;
  if (!StartAtRest(run_, clock_, level_, ms)) return false;
  startMs_ = ms;
  return RunFromHere(maxStates);
}

bool Search::RunFromHere(std::size_t maxStates) {
  Add(Capture(-1, {{0, 0}}));
  std::vector<Move> moves;
  for (std::size_t next = 0; next < nodes_.size() && nodes_.size() < maxStates; ++next) {
    for (char key : kPlayKeys) {
      states_.Restore(run_, nodes_[next].state);
      const Outcome outcome = RunMove(run_, clock_, key, moves);
      if (outcome == Outcome::Goal) {
        goal_ = Capture(static_cast<int>(next), moves);
        return true;
      }
      if (outcome != Outcome::Rest) continue;
      Add(Capture(static_cast<int>(next), moves));
    }
  }
  bounded_ = nodes_.size() >= maxStates;
  return false;
}

std::vector<Move> Search::Path() const {
  std::vector<Move> moves;
  if (!goal_) return moves;
  const auto add = [this, &moves](const Node& n) {
    if (n.follows != 0) {
      const std::vector<Move>& walks = followed_[n.follows - 1];
      for (auto it = walks.rbegin(); it != walks.rend(); ++it) moves.push_back(*it);
    }
    moves.push_back({n.key, n.ms});
  };
  add(*goal_);
  for (int at = goal_->parent; at > 0; at = nodes_[static_cast<std::size_t>(at)].parent)
    add(nodes_[static_cast<std::size_t>(at)]);
  return {moves.rbegin(), moves.rend()};
}

std::map<int, std::vector<std::pair<int, int>>> Search::RestingPlaces() const {
  std::map<int, std::vector<std::pair<int, int>>> places;
  for (const Node& n : nodes_) places[n.state.position].push_back({n.state.column, n.state.row});
  return places;
}

Search::Node Search::Capture(int parent, const std::vector<Move>& moves) {
  Node n;
  n.parent = parent;
  n.key = moves.front().key;
  n.ms = static_cast<uint32_t>(std::min<uint64_t>(moves.front().ms, UINT32_MAX));
  if (moves.size() > 1) {
    followed_.emplace_back(moves.begin() + 1, moves.end());
    n.follows = static_cast<uint32_t>(followed_.size());
  }
  n.state = states_.Capture(run_);
  return n;
}

// What tells two resting states apart for the search: the map, the place,
// the ladder, and which thin walls are gone. Crumbled floors are left out
// like taken objects: the figure falls through a floor as it crumbles, so
// the first visit of a place, with the most floor left, is the one kept.
// Objects taken are left out, or every optional bonus would double the
// states.
// It is taken right after the state's capture, from the grid in play.
std::string Search::KeyOf(const Node& n) {
  const RestState& s = n.state;
  const std::vector<uint32_t>& breakable = Breakable(s.position);
  const uint8_t* grid = run_.Map.bytes.data() + kGridOffset;
  // One bit a wall: a key of up to 88 walls stays within the string itself,
  // with no allocation of its own.
  std::string key(4 + (breakable.size() + 7) / 8, '\0');
  key[0] = static_cast<char>(s.position);
  key[1] = static_cast<char>(s.column);
  key[2] = static_cast<char>(s.row);
  key[3] = static_cast<char>(s.ladder);
  for (std::size_t i = 0; i < breakable.size(); ++i)
    if (grid[breakable[i]] != 0) key[4 + i / 8] = static_cast<char>(key[4 + i / 8] | 1 << (i % 8));
  return key;
}

// The same key in one number, where it fits (no more than 39 thin walls):
// the position, the place and the ladder in 25 bits, then a bit a wall.
bool Search::NumberKeyOf(const Node& n, uint64_t& key) {
  const RestState& s = n.state;
  const std::vector<uint32_t>& breakable = Breakable(s.position);
  const auto byte = [](int v) { return v >= 0 && v <= 0xFF; };
  if (breakable.size() > 39 || !byte(s.position) || !byte(s.column) || !byte(s.row)) return false;
  const uint8_t* grid = run_.Map.bytes.data() + kGridOffset;
  key = static_cast<uint64_t>(s.position) | static_cast<uint64_t>(s.column) << 8 |
        static_cast<uint64_t>(s.row) << 16 | static_cast<uint64_t>(s.ladder) << 24;
  for (std::size_t i = 0; i < breakable.size(); ++i)
    if (grid[breakable[i]] != 0) key |= uint64_t{1} << (25 + i);
  return true;
}

// The grid offsets of the thin walls of a stored map.
const std::vector<uint32_t>& Search::Breakable(int position) {
  auto it = breakable_.find(position);
  if (it == breakable_.end()) {
    const auto thinWall = [](uint8_t code) { return code == CellThinWall; };
    it = breakable_.emplace(position, CellsWhere(states_.Plain(run_, position), thinWall)).first;
  }
  return it->second;
}

namespace {

// Keeps `ammo` for `key` when it is more than the state had; true then.
template <class Map, class Key>
bool KeepBetter(Map& best, Key&& key, int16_t ammo) {
  auto [it, added] = best.try_emplace(std::forward<Key>(key), ammo);
  if (added) return true;
  if (it->second >= ammo) return false;
  it->second = ammo;
  return true;
}

}  // namespace

// More ammunition never hurts: a state is dropped when the same state has
// been reached with at least as much.
void Search::Add(const Node& n) {
  uint64_t number = 0;
  const bool kept = NumberKeyOf(n, number) ? KeepBetter(bestAmmoByNumber_, number, n.state.ammo)
                                           : KeepBetter(bestAmmo_, KeyOf(n), n.state.ammo);
  if (kept) nodes_.push_back(n);
}

bool ReplayPath(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, const std::vector<Move>& moves, std::string* why) {
  uint64_t ms = 0;
  if (!StartAtRest(run, clock, level, ms)) {
    if (why) *why = "the figure does not come to rest at the start";
    return false;
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Outcome outcome = RunCommand(run, clock, moves[i].key, ms);
    if (outcome == Outcome::Goal) return i + 1 == moves.size();
    const bool crossing = outcome == Outcome::OnSpikes && i + 1 < moves.size();
    if (outcome != Outcome::Rest && !crossing) {
      if (why) *why = "command " + std::to_string(i + 1) + " (" + KeyName(moves[i].key) + ") does not end at rest";
      return false;
    }
  }
  if (why) *why = "the path ends without the goal";
  return false;
}

}  // namespace level_search
