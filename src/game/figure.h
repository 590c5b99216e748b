// The caller's figure: walking, climbing, jumping, falling and being hurt.
// Every move draws its own little animation; the pauses inside it keep the
// shots flying (AnimationDelay).
#pragma once

#include <string>

// Key commands.
void WalkLeft();
void WalkRight();
void ClimbUp();
void ClimbDown();
void JumpLeft();
void JumpRight();

// Once per game step: the next phase of a running jump, one row of falling,
// and the spikes under the feet.
void ContinueJump();
void FallStep();
void CheckSpikes();

// Flashes the figure red and yellow with a beep and lowers Health by
// `amount`; redrawing the health bar is left to the caller.
void HurtFigure(int amount);

// The pause inside an animation: `count` shot steps of 50 ms each (one when
// `count` is 0), then the message line moves on.
void AnimationDelay(int count);

// Draws `picture` at the head's place, and erases the figure there.
void DrawFigure(const std::string& picture);
void EraseFigure();
