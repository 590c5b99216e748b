// What a crash must put back before the process dies: the terminals the
// program changed (the local console and the caller's line, which the board
// handed over cooked and echoing) and the descriptor flags it changed on the
// board's own descriptors.
//
// Each owner of such a change records, while the change holds, what undoes
// it; the handler of the crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL, SIGQUIT) undoes every recorded change with async-signal-safe calls
// only, then lets the signal end the process in its default way.
#pragma once

#include <termios.h>

#include <cstddef>

namespace platform {

// A recorded change, undone in this order: `bytes` written to `fd` (the
// sequences that take a terminal out of the program's mode), the terminal
// settings put back, the descriptor's status flags put back.
struct CrashRestore {
  int fd = -1;
  const char* bytes = nullptr;  // owned by the caller, kept while recorded
  std::size_t length = 0;
  const termios* settings = nullptr;  // likewise; none when null
  int flags = -1;                     // none when negative
};

// Records `restore` until forgotten; the slot to forget it by, or -1 when
// every slot is taken (a crash then leaves that change alone).
int RememberForCrash(const CrashRestore& restore);
void ForgetForCrash(int slot);

// Installs the handler for the crash signals, once; a signal the program was
// started with ignored stays ignored.
void InstallCrashHandlers();

}  // namespace platform
