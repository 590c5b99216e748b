#include "door/backspace.h"

#include <cstdint>

#include "door/input.h"
#include "door/output.h"
#include "platform/platform.h"

namespace {
constexpr uint32_t kBackspaceStepMs = 50;
}  // namespace

void DoorBackspace(int count) {
  for (int step = 0; step < count; ++step) {
    DoorWrite("\x1b[D \x1b[D");
    platform::Sys().Pause(kBackspaceStepMs);
    // A long name takes seconds to erase: a caller who hangs up meanwhile
    // (or the board's SIGHUP) ends the call now, not at the end of it.
    DoorCheckCarrier();
  }
}
