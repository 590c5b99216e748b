// A search of the positions the figure can reach in a level, driven by the
// game's own movement and collision code: it proves the maps finishable and
// is shared by the map tests and the program's own checks.
//
// The search moves the figure from rest to rest: at a resting place (not
// jumping, not falling, no shot in flight, nothing crumbling) it tries every
// key of play, then lets the game steps run without keys until the figure is
// at rest again. That is how the walkthroughs play, so a path the search
// finds can be written out as one. Critters are taken off the maps: they
// move on their own clock, and the walkthroughs, which play with them, show
// that they can be passed. Resting on spikes is never allowed; a command
// that leaves the figure on them is followed at once by walks the same way,
// as a caller crosses them (RunMove).
//
// The search is an under-approximation (it never presses a key in mid-air,
// and it does not tell apart states that differ only in objects taken), so a
// path it finds is replayed from the start by `ReplayPath` to prove it.
//
// It plays on the run it is handed and draws through the run's output,
// so it runs where the pauses cost nothing and the drawing goes nowhere (a
// silent output, or the fake platform with no caller on the line); the clock
// it is given tells it how long each command took.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maps/map_buffer.h"
#include "shell/levels.h"

class LevelRun;

namespace level_search {

// The milliseconds the game has spent so far, on whatever clock runs it.
using ElapsedMs = std::function<uint64_t()>;

// One command of a path: the key, and how long (milliseconds) the game took
// from reading it until the figure was at rest again.
struct Move {
  char key = 0;
  uint64_t ms = 0;
};

// The keys of play, as the game loop reads them.
inline const std::array<char, 8> kPlayKeys{'4', '6', '8', '2', '7', '9', ',', '.'};

// The walkthroughs' name of a key of play ("left", "jumpright", ...).
std::string KeyName(char key);

// The store position of the map in MapBuffer, told by its title (the tests
// check that every title of the store is unique).
int PositionOfBuffer(LevelRun& run);

void RemoveCritters(LevelRun& run);

// One game step as GameStep runs it, without reading keys, moving critters
// or watching the call: the key's command, spikes, the running jump,
// falling, one shot step and the message line.
void PlayStep(LevelRun& run, char key);

// Whether spikes are right under the figure's feet.
bool OnSpikes(LevelRun& run);

// What can happen to one command from rest. OnSpikes: the figure stands
// still on spikes, hurt (a caller walks on at once).
enum class Outcome { Rest, Goal, Dead, Restless, OnSpikes };

// Runs one command from rest and the steps after it until the figure rests
// again (or the goal is taken, or the figure dies). `maxSteps` bounds the
// steps, so that a figure that never rests (standing on spikes, say) ends.
// `ms` is set to the time from the key to the last change; `afterStep`, when
// given, is called after every game step (to follow the figure's way).
Outcome RunCommand(LevelRun& run, const ElapsedMs& clock, char key, uint64_t& ms, int maxSteps = 200,
                   const std::function<void()>& afterStep = {});

// One command as a caller plays it: a command that leaves the figure
// standing on spikes is followed at once by walks the same way, as a caller
// crosses them, at most `kSpikeWalks` of them. `moves` gets every command
// pressed; the outcome is never OnSpikes.
constexpr int kSpikeWalks = 4;
Outcome RunMove(LevelRun& run, const ElapsedMs& clock, char key, std::vector<Move>& moves);

// A level to search: its number and its entry of the levels file, handed in
// so that the search needs no level table of its own.
struct LevelToSearch {
  int16_t number = 0;
  LevelEntry entry;
};
// Level `level` of the door's LevelTable.
LevelToSearch LevelOfTable(int16_t level);

// Sets the game up for `level` as PlayLevel does, without drawing or
// playing, and takes the critters off.
void StartLevelForSearch(LevelRun& run, const LevelToSearch& level);

// StartLevelForSearch, then lets the figure come to rest (it starts in
// mid-air on some maps); false when it does not. `ms` is set to the time
// that took.
bool StartAtRest(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, uint64_t& ms);

// The grid of MapBuffer, as bytes.
std::string GridBytes(LevelRun& run);

// The grid offsets of the cells of `plain` for which `pick` holds.
std::vector<uint32_t> CellsWhere(const MapImage& plain, bool (*pick)(uint8_t));

// A resting state of the game as the searches keep it: the map by its store
// position and its grid as it is now (what was taken, shot or crumbled), by
// the number RestStates gave it, and the figure.
struct RestState {
  int position = 0;
  uint32_t grid = 0;
  int16_t column = 0, row = 0, health = 0, ammo = 0;
  bool ladder = false;
};

// Takes resting states from a run and puts them back. A search holds
// many thousands of states on a few hundred grids, and a grid differs from
// its map's plain image in a few cells (what was taken, shot or crumbled):
// each grid seen is kept once, as the cells in which it differs, beside the
// plain image of every map met.
class RestStates {
 public:
  RestState Capture(LevelRun& run);
  void Restore(LevelRun& run, const RestState& state);
  // The whole grid of a state, as bytes.
  std::string GridOf(const LevelRun& run, const RestState& state);
  const MapImage& Plain(const LevelRun& run, int position);

 private:
  static constexpr std::size_t kGridCells = kMapColumns * kMapRows;
  uint32_t GridId(LevelRun& run, int position);
  // Puts the grid of `id` into the run's map (its plain image there).
  void PutGrid(LevelRun& run, int position, uint32_t id);

  // By id: the map's store position (two bytes), then each differing cell
  // as its offset (two bytes) and its code, in grid order. The keys of
  // gridIds_ do not move, so grids_ points at them.
  std::vector<const std::string*> grids_;
  std::unordered_map<std::string, uint32_t> gridIds_;
  // The grid of the last state taken or put back, whole: most commands
  // change no cell, and this is compared before anything is looked up.
  uint32_t lastGrid_ = UINT32_MAX;
  std::array<uint8_t, kGridCells> lastCells_{};
  // The map's cell writes and portals taken when its grid was last known to
  // be lastCells_: while neither has moved, the grid is still that.
  uint32_t syncedWrites_ = 0, syncedPortals_ = 0;
  bool synced_ = false;
  bool GridUnchanged(const LevelRun& run) const;
  void NoteGridKnown(const LevelRun& run);
  std::map<int, MapImage> plain_;
};

class Search {
 public:
  Search(LevelRun& run, ElapsedMs clock, LevelToSearch level)
      : run_(run), clock_(std::move(clock)), level_(std::move(level)) {}

  // Breadth-first search from the level's start; true when the goal was
  // reached. `maxStates` bounds the work.
  bool Run(std::size_t maxStates = 200000);
  // The same from the run's state now, at rest on whatever map it is;
  // true when the goal can still be reached.
  bool RunFromHere(std::size_t maxStates = 200000);

  // The commands from the start to the goal (after a successful Run).
  std::vector<Move> Path() const;

  std::size_t States() const { return nodes_.size(); }
  // True when the last search stopped at its bound, not for want of states.
  bool Bounded() const { return bounded_; }
  uint64_t StartMs() const { return startMs_; }

  // Every resting place found, by store position: (column, row) of the head.
  std::map<int, std::vector<std::pair<int, int>>> RestingPlaces() const;

 private:
  // Kept small: a search holds tens of thousands.
  struct Node {
    int32_t parent = -1;
    uint32_t ms = 0;  // a command takes seconds at most
    char key = 0;
    // The walks that crossed spikes after `key`: 0 for none, else n for
    // followed_[n - 1].
    uint32_t follows = 0;
    RestState state;
  };

  Node Capture(int parent, const std::vector<Move>& moves);
  std::string KeyOf(const Node& n);
  bool NumberKeyOf(const Node& n, uint64_t& key);
  const std::vector<uint32_t>& Breakable(int position);
  void Add(const Node& n);

  LevelRun& run_;
  ElapsedMs clock_;
  LevelToSearch level_;
  uint64_t startMs_ = 0;
  bool bounded_ = false;
  // A deque: grown without the copy a vector makes, which would hold the
  // states twice at the moment of its largest size.
  std::deque<Node> nodes_;
  std::vector<std::vector<Move>> followed_;
  std::optional<Node> goal_;
  RestStates states_;
  // The most ammunition each state was reached with, by its key: as a
  // number where it fits (a few bytes a state), else as bytes.
  std::unordered_map<uint64_t, int16_t> bestAmmoByNumber_;
  std::unordered_map<std::string, int16_t> bestAmmo_;
  std::map<int, std::vector<uint32_t>> breakable_;
};

// Plays `moves` from the level's start without critters, each command from
// rest; true when the last one takes the goal and every earlier one ends at
// rest.
bool ReplayPath(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level, const std::vector<Move>& moves,
                std::string* why = nullptr);

}  // namespace level_search
