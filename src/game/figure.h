// The caller's figure: walking, climbing, jumping, falling and being hurt.
// Every move draws its own little animation; the pauses inside it keep the
// shots flying (AnimationDelay).
#pragma once

#include <string>

class LevelRun;

// Key commands.
void WalkLeft(LevelRun& run);
void WalkRight(LevelRun& run);
void ClimbUp(LevelRun& run);
void ClimbDown(LevelRun& run);
void JumpLeft(LevelRun& run);
void JumpRight(LevelRun& run);

// Once per game step: the next phase of a running jump, one row of falling,
// and the spikes under the feet.
void ContinueJump(LevelRun& run);
void FallStep(LevelRun& run);
void CheckSpikes(LevelRun& run);

// Flashes the figure red and yellow with a beep and lowers Health by
// `amount`; redrawing the health bar is left to the caller.
void HurtFigure(LevelRun& run, int amount);

// The pause inside an animation: `count` shot steps of 50 ms each (one when
// `count` is 0), then the message line moves on.
void AnimationDelay(LevelRun& run, int count);

// Draws `picture` at the head's place, and erases the figure there.
void DrawFigure(LevelRun& run, const std::string& picture);
void EraseFigure(LevelRun& run);
