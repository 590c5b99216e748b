// Password hashes take their turn: each Argon2id hash takes
// kPasswordHashMemory for a moment, so no more than kHashesAtOnce are made
// or checked at once in a door directory, by every node and the sysop's
// tool together; the others wait for a turn. The turns are kHashesAtOnce
// lock files ("PwHash<i>.Lck"), each held with flock(2) by one hash at a
// time: the kernel gives a turn back when its holder ends, however it ends.
#pragma once

#include "util/open_file.h"

constexpr int kHashesAtOnce = 4;

class HashTurn {
 public:
  // Waits for a free turn. A turn that cannot be had at all (a directory
  // that takes no files) is not waited for: the hash goes on without one.
  HashTurn();
  HashTurn(const HashTurn&) = delete;
  HashTurn& operator=(const HashTurn&) = delete;

  // Which turn is held (0 .. kHashesAtOnce-1), or -1 for none.
  int Held() const { return held_; }

 private:
  OpenFile file_;
  int held_ = -1;
};
