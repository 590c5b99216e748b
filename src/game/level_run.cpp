/*
 * Sets up a level run and makes the quiet copies that trial moves are played on.
 */
#include "game/level_run.h"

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
  // The member-wise copy still points at this run's output and kill counts, so both are redirected
  // before it plays; the sysop maps stay shared, read-only.
  LevelRun copy = *this;
  copy.output_ = &silent;
  copy.kills_ = &kills;
  copy.settings_.showMessages = false;
  return copy;
}

void LevelRun::ClearShotSlots() { ShotSlots.fill(ShotSlot{}); }
