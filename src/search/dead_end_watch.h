// The notice of a level that can no longer be won. Shots spent before a bar
// that has to be shot, or a crumbled floor that was the only way, can leave
// the figure where the goal is out of reach; the caller is then told so on
// the message line, and that Q ends the level, instead of being left to
// wander.
//
// The test is the map search itself (level_search.h), run on a quiet copy
// of the level run of the moment: its trial moves draw nothing and pause
// nothing (the silent output), and the run itself is left as it was.
#pragma once

#include <string>

// The message-line notice.
extern const std::string kNoLongerWinnable;

// True when the goal can still be reached from the game's state now (the
// figure at rest, no shot in flight). The critters are left out, as in the
// search.
bool GoalStillReachable();

// The answers are remembered by the state they were asked for (the same
// states come again when a level is played again); this forgets them.
void ForgetReachabilityAnswers();

// Once per game step: when the figure has come to rest after a shot, a
// crumbled floor or a new map, or rests somewhere new ten seconds after
// the last test, tests the way on, and shows the notice the first time it
// is gone; from then on the notice comes back with each move. `StartDeadEndWatch` begins a level run.
void StartDeadEndWatch();
void WatchForDeadEnd();
