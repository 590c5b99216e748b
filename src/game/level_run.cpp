#include "game/level_run.h"

#include <cstdio>
#include <cstdlib>

LevelRun::LevelRun(int16_t level, const LevelEntry& entry, RunSettings settings, KillCounts& kills,
                   PlayOutput& output, const SysopMapTable& sysopMaps, FigureFrames frames)
    : Frames(frames),
      level_(level),
      entry_(entry),
      settings_(settings),
      kills_(&kills),
      output_(&output),
      sysopMaps_(&sysopMaps) {}

LevelRun LevelRun::QuietCopy(PlayOutput& silent, KillCounts& kills) const {
  LevelRun copy = *this;
  copy.output_ = &silent;
  copy.kills_ = &kills;
  copy.settings_.showMessages = false;
  return copy;
}

void LevelRun::ClearShotSlots() { ShotSlots.fill(ShotSlot{}); }

void level_run_detail::NoRunHanded() {
  std::fputs("quabbler: no level run handed to the play\n", stderr);
  std::abort();
}

LevelRunScope::LevelRunScope(LevelRun& run) : before_(level_run_detail::Slot()) { level_run_detail::Slot() = &run; }
LevelRunScope::~LevelRunScope() { level_run_detail::Slot() = before_; }
