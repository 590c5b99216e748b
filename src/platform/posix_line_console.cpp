// The local console, started at its first use. The start-up decides what the
// caller's line is (the command line, QUABBLER_COM<n>, or a drop file read
// after the platform started) and opens it before the console is first
// needed; a line on the standard streams has claimed them by then, and the
// console stays headless.
#include <unistd.h>

#include "platform/posix_line.h"

namespace platform {
namespace {

class DeferredConsole final : public Console {
 public:
  explicit DeferredConsole(std::function<void()> onCtrlC) : onCtrlC_(std::move(onCtrlC)) {}

  void Present(const TextScreen& screen, Pace pace) override {
    if (Started()) console_->Present(screen, pace);
  }
  int PresentDueInMs() const override { return console_ != nullptr ? console_->PresentDueInMs() : -1; }
  bool KeyWaiting() override { return Started() && console_->KeyWaiting(); }
  KeyStroke ReadKey() override {
    Started();
    if (console_ != nullptr) return console_->ReadKey();
    for (;;) pause();  // headless: only a signal ends the wait
  }
  int InputDescriptor() const override { return console_ != nullptr ? console_->InputDescriptor() : -1; }
  void Beep() override {
    if (Started()) console_->Beep();
  }
  void Restore() override {
    if (console_ != nullptr) console_->Restore();
  }

 private:
  // True when there is a console to use; starts it on the first call. A
  // console on the operator's terminal claims the standard streams; when
  // the caller's line has them, there is none.
  bool Started() {
    if (!decided_) {
      decided_ = true;
      if (!isatty(STDOUT_FILENO) || ClaimStandardStreams(StreamsUser::Console)) {
        console_ = MakeConsole(onCtrlC_);
        // The console puts in handlers of its own for the signals that end
        // a process; SIGHUP and SIGTERM stay the board's signals.
        InstallLineSignalHandlers();
      }
    }
    return console_ != nullptr;
  }

  std::function<void()> onCtrlC_;
  std::unique_ptr<Console> console_;
  bool decided_ = false;
};

}  // namespace

std::unique_ptr<Console> MakeDeferredConsole(std::function<void()> onCtrlC) {
  return std::make_unique<DeferredConsole>(std::move(onCtrlC));
}

}  // namespace platform
