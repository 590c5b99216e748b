#include "platform/posix_crash_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace platform {
namespace {

constexpr int kSlots = 8;

struct Slot {
  CrashRestore restore;
  volatile std::sig_atomic_t armed = 0;
};
Slot slots[kSlots];

constexpr int kCrashSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void Undo(const CrashRestore& r) {
  if (r.bytes != nullptr && r.length > 0) {
    const ssize_t ignored = write(r.fd, r.bytes, r.length);
    (void)ignored;
  }
  if (r.settings != nullptr) tcsetattr(r.fd, TCSANOW, r.settings);
  if (r.flags >= 0) fcntl(r.fd, F_SETFL, r.flags);
}

void OnCrash(int sig) {
  // The latest change first: a console set up over a line's terminal is
  // undone before the line's own settings.
  for (int i = kSlots - 1; i >= 0; --i) {
    if (!slots[i].armed) continue;
    slots[i].armed = 0;
    Undo(slots[i].restore);
  }
  // Installed with SA_RESETHAND: raised again, the signal does its default
  // work once this handler returns (a fault that repeats does the same).
  raise(sig);
}

}  // namespace

int RememberForCrash(const CrashRestore& restore) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].armed) continue;
    slots[i].restore = restore;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].armed = 1;
    return i;
  }
  return -1;
}

void ForgetForCrash(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].armed = 0;
}

void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int sig : kCrashSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnCrash;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace platform
