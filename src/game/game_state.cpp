/*
 * Builds and copies level runs and keeps one file-local pointer to the run in play, which
 * LevelRunScope sets and puts back and InPlay and Output read.
 */
#include "game/game_state.h"

#include <cstdio>
#include <cstdlib>

LevelRun::LevelRun(int16_t level, const LevelEntry& entry, RunSettings settings, KillCounts& kills,
                   PlayOutput& output, FigureFrames frames)
    : Frames(frames), level_(level), entry_(entry), settings_(settings), kills_(&kills), output_(&output) {}

LevelRun LevelRun::QuietCopy(PlayOutput& silent, KillCounts& kills) const {
  LevelRun copy = *this;
  copy.output_ = &silent;
  copy.kills_ = &kills;
  copy.settings_.showMessages = false;
  return copy;
}

void LevelRun::ClearShotSlots() { ShotSlots.fill(ShotSlot{}); }

namespace {

LevelRun* current = nullptr;

}  // namespace

LevelRun& InPlay() {
  if (current == nullptr) {
    std::fputs("quabbler: no level run handed to the play\n", stderr);
    std::abort();
  }
  return *current;
}

PlayOutput& Output() { return InPlay().Output(); }

// Scopes nest: each keeps the run that was current before it, so they must end in the reverse
// order of their making.
LevelRunScope::LevelRunScope(LevelRun& run) : before_(current) { current = &run; }
LevelRunScope::~LevelRunScope() { current = before_; }
