// One level run as one value: the panel's numbers, the run's outcome flags,
// the figure, the shots in flight, the message line and the map as it now
// is, with the level, its entry, the caller's settings and where the kills
// are counted given when it is made. A copy is a second run that plays on
// its own (the dead-end test plays its trials on a copy with the silent
// output); two runs share nothing but the kill counts they were handed.
//
// Every rule of the play is handed the run it acts on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "maps/map_buffer.h"
#include "shell/levels.h"
#include "shell/user_base.h"

class PlayOutput;
class SysopMapTable;

// One shot in flight. Direction 0 marks a free slot.
struct ShotSlot {
  int16_t Column = 0;
  int16_t Row = 0;  // map row
  int16_t Direction = 0;  // -1 left, +1 right
  std::string Text;       // at most 32 characters: what draws the shot
};
constexpr int kShotSlots = 5;

// The caller's settings a run plays by (from the caller's record).
struct RunSettings {
  bool showMessages = true;  // messages scroll along row 23
  bool linePacing = false;   // the game waits for the line to drain each step
};

// Which walking and climbing picture comes next. These go on from level to
// level for the whole program: a run starts from the session's and hands
// them back at its end.
struct FigureFrames {
  bool climb = false;
  bool walkRight = true;
  bool walkLeft = true;
};

using KillCounts = std::array<uint16_t, kKillSlots>;  // [kind - 1]

class LevelRun {
 public:
  // The set-up of a run of `level` (the figure's place is the play screen's
  // to take from the map, on its first draw). Its maps load from the store
  // and from `sysopMaps`, the sysop's maps of the session.
  LevelRun(int16_t level, const LevelEntry& entry, RunSettings settings, KillCounts& kills, PlayOutput& output,
           const SysopMapTable& sysopMaps, FigureFrames frames = {});

  int16_t Level() const { return level_; }
  const LevelEntry& Entry() const { return entry_; }
  const RunSettings& Settings() const { return settings_; }
  RunSettings& Settings() { return settings_; }
  KillCounts& Kills() { return *kills_; }
  PlayOutput& Output() { return *output_; }
  const SysopMapTable& SysopMaps() const { return *sysopMaps_; }

  // A copy that plays silently, with messages off, counting its kills in
  // `kills`: the trial moves of a search.
  LevelRun QuietCopy(PlayOutput& silent, KillCounts& kills) const;

  // Every shot slot free.
  void ClearShotSlots();

  int16_t Health = 10;        // the run ends when it falls below 1
  int16_t Ammo = 0;           // shots left
  int16_t LevelScore = 0;     // bonuses taken in this run
  bool QuitRequested = false; // set by the quit key
  bool Dead = false;          // the run ended with Health below 1
  bool LevelComplete = false; // set by taking the goal

  // The figure. FigureColumn is the column of its centre (its head),
  // FigureRow the map row of its head; the figure covers the 3 x 3 cells
  // from (FigureColumn - 1, FigureRow) to (FigureColumn + 1, FigureRow + 2).
  int16_t FigureColumn = 0;
  int16_t FigureRow = 0;
  // 0 when not jumping; 1..15 during a jump to the right, -1..-15 to the left.
  int16_t JumpPhase = 0;
  bool OnLadder = false;
  FigureFrames Frames;

  // Slots 1..5 are ShotSlots[0..4].
  std::array<ShotSlot, kShotSlots> ShotSlots{};

  // The message line on row 23: empty when no message is shown.
  std::string MessageText;
  int16_t MessageColumn = 0;  // screen column of its first character

  // The map being played, as it now is (what was taken, shot or crumbled).
  MapImage Map;

  // Portals taken and critter moves (and reversals) made in this run: a
  // move whose column test took a portal knows by it that the screen was
  // drawn anew; the game loop tells by the moves a step in which nothing
  // moved.
  uint32_t PortalsTaken = 0;
  uint32_t CritterMoveCount = 0;

 private:
  int16_t level_;
  LevelEntry entry_;
  RunSettings settings_;
  KillCounts* kills_;
  PlayOutput* output_;
  const SysopMapTable* sysopMaps_;
};
