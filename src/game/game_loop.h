// One game step: at most one key command (the last key of a burst), then
// spikes, the running jump, falling, shots, critters, the message line,
// `afterMoves` (the level run's dead-end watch) and the door's call watch,
// in that order.
#pragma once

using StepHook = void (*)();
void GameStep(StepHook afterMoves = nullptr);

// The three help pages, then the play screen again.
void ShowHelp();

// Carries out one key of play (upper-cased); other keys do nothing.
void RunKeyCommand(char key);
