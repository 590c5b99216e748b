// The calls a door directory serves at once over the network, counted
// before a caller's first byte is read: a source that floods the service
// holds a few of them at most and is refused the rest at once, so an
// honest caller from elsewhere still finds a free one. "Calls.Lck" holds
// one 64-byte record a slot, the holder's source address; each call holds
// its record's byte range with an open file description's lock for its
// whole life (the kernel frees it however the call ends), and the count
// and the take are one step under the whole file's flock.
//
// The limits: QUABBLER_CALLS calls in all (default 24, the two
// socket units' MaxConnections= together) and
// QUABBLER_CALLS_PER_SOURCE from one address (default 2; 8 for an rlogin
// line, where a board sends all its callers from its own address).
#pragma once

#include <string>

#include "platform/refusal_tally.h"


namespace platform {

constexpr int kCallsInAllDefault = 24;
constexpr int kCallsPerSourceDefault = 2;
constexpr int kBoardCallsPerSourceDefault = 8;
constexpr int kCallsInAllMax = 256;

class CallSlot {
 public:
  CallSlot() = default;
  ~CallSlot();
  CallSlot(const CallSlot&) = delete;
  CallSlot& operator=(const CallSlot&) = delete;

  // Takes a slot for a call from `address`, or says in `problem` why not.
  bool Take(const std::string& address, bool fromBoard, std::string& problem);
  bool Held() const { return held_ >= 0; }
  // The other calls from the same address when the slot was taken.
  int OthersFromSource() const { return others_; }
  // The last Take failed as a refusal (the source's share or every call
  // taken), not because the slots could not be used.
  bool Refused() const { return refused_; }

 private:
  int held_ = -1;  // the slot file's descriptor, locked
  int others_ = 0;
  bool refused_ = false;
};

// Notes a call from `address` that was refused in "Refused.Dat", the
// table of refusals beside "Calls.Lck" (refusal_tally.h), under its flock:
// whether the log is to tell of it, and the counts it tells. The window is
// QUABBLER_REFUSAL_WINDOW seconds (default 60). When the table cannot be
// used the refusal is logged, as every one was before there was a table.
RefusalNote NoteRefusedCall(const std::string& address);

// A limit from the environment: a whole number from 1 to `max`, else
// `fallback`.
int CallLimit(const char* variable, int fallback, int max);

}  // namespace platform
