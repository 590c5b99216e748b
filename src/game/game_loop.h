// One game step: at most one key command (the last key of a burst), then
// spikes, the running jump, falling, shots, critters, the message line,
// `afterMoves` (the level run's dead-end watch) and the door's call watch,
// in that order.
#pragma once

class LevelRun;

// What a level run watches once per step, after the moves. Its owner keeps
// it beside the run; the game step only calls it.
class StepWatch {
 public:
  virtual void AfterMoves(LevelRun& run) = 0;

 protected:
  ~StepWatch() = default;
};

void GameStep(LevelRun& run, StepWatch* afterMoves = nullptr);

// The three help pages, then the play screen again.
void ShowHelp(LevelRun& run);

// Carries out one key of play (upper-cased); other keys do nothing.
void RunKeyCommand(LevelRun& run, char key);
