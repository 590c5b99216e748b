// The real platform on Linux: wall clock, sleeps, the terminal the program
// runs in as the local console, and the caller's serial device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The local console: shows the TextScreen on the terminal (when standard
// output is one) and reads the local keyboard. Headless otherwise: nothing is
// shown and no key ever waits.
class Console {
 public:
  // When Present may show a change: at once, or (Throttled) only once the
  // last showing is a moment old, so that a burst of output is drawn once.
  enum class Pace : uint8_t { Throttled, Now };

  virtual ~Console() = default;
  // Show the screen if it changed since it was last shown. At the Throttled
  // pace a call soon after the last showing only marks the change as
  // pending (see PresentDueInMs).
  virtual void Present(const TextScreen& screen, Pace pace) = 0;
  // Milliseconds until a pending change may be shown (0: now), or -1 when
  // nothing is pending.
  virtual int PresentDueInMs() const = 0;
  virtual bool KeyWaiting() = 0;
  virtual KeyStroke ReadKey() = 0;  // waits
  // Descriptor to poll for local keys, or -1.
  virtual int InputDescriptor() const = 0;
  virtual void Beep() = 0;
  // Put the terminal back as it was found. Safe to call more than once.
  virtual void Restore() = 0;
};

// The console for the process: ncurses on a terminal, else headless. A
// Ctrl-C typed at the local keyboard calls `onCtrlC` when it is read (an
// empty function makes it an ordinary key, byte 3).
std::unique_ptr<Console> MakeConsole(std::function<void()> onCtrlC);

// The serial device for the process (COM port n: the line QUABBLER_COM<n>
// names, see posix_line.h, else /dev/ttyS<n-1>), and the descriptor to poll
// for its input (-1 if closed).
class PosixSerialDevice : public SerialDevice {
 public:
  virtual int InputDescriptor() const = 0;
  // Output is gathered and written when the program is about to sleep (or
  // the gathering is full): one write for a step's output, not one a byte.
  // Hands what is gathered to the line, as much as it takes now.
  virtual void SendGathered() = 0;
  // Descriptor to poll for room while gathered output waits for it, or -1.
  virtual int OutputDescriptor() const = 0;
  // The line is read only when a poll has said there may be input: the
  // platform tells the device what its poll of InputDescriptor saw.
  // `seen`: input, a hang-up or an error was reported; otherwise the poll
  // reported nothing on the line.
  virtual void NotePoll(bool seen) = 0;
  // True when the device does not know of input that may wait, so that a
  // poll of InputDescriptor can tell it.
  virtual bool WantsInputPoll() const = 0;
  // See Platform::SetLineOverride.
  virtual bool SetLineOverride(int port, const std::string& form) = 0;
  // True while a port is initialised.
  virtual bool LineOpen() const = 0;
  // Puts the line's terminal back as it was found, on the way out of the
  // process, whatever ends it.
  virtual void ReleaseAtExit() = 0;
};
std::unique_ptr<PosixSerialDevice> MakeSerialDevice();

class PosixPlatform : public Platform {
 public:
  PosixPlatform(int argc, char** argv);
  ~PosixPlatform() override;

  ClockReading Now() override;
  int64_t UtcSeconds() override;
  int64_t MonotonicMs() override;
  void Pause(uint32_t ms) override;
  void Sleep(uint32_t ms) override;
  void IdleUntilInput(uint32_t ms) override;
  void IdleUntilLineInput(uint32_t ms) override;
  void IdleUntilLineRoom(uint32_t ms) override;
  bool KeyWaiting() override;
  KeyStroke ReadKey() override;
  TextScreen& Screen() override { return screen_; }
  void Beep() override;
  void Tone(unsigned hz, uint32_t ms) override;
  SerialDevice& Serial() override { return *serial_; }
  bool SetLineOverride(int port, const std::string& form) override;
  std::vector<std::string> Arguments() override { return arguments_; }
  std::optional<std::string> Environment(const std::string& name) override;
  void KeepAfterExit(const std::string& line) override { keptAfterExit_.push_back(line); }
  void SetBreakHandler(std::function<void()> handler) override;
  [[noreturn]] void Exit(int code) override;

  // The operator's break (SIGINT, or Ctrl-C read by the console): the
  // break handler, then Exit(255).
  [[noreturn]] void Break();

 private:
  // SIGHUP or SIGTERM with no caller's line open (a local run, or before
  // the line opens): the program ends as at the operator's break. With a line
  // open they make its carrier read as lost instead, and the door ends the
  // call.
  void EndIfTheBoardAsked();
  // What ends a wait before its time: nothing (a pause), a key at the local
  // keyboard, input on the caller's line, or either; or room on the line
  // for what the program sends.
  enum class WakeOn : uint8_t { Nothing, LocalKey, LineInput, AnyInput, LineRoom };
  // Shows the screen, then waits up to `ms` (forever when negative) or until
  // input that `wakeOn` names may be waiting. A throttled change is shown
  // when it falls due during the wait.
  void Wait(int64_t ms, WakeOn wakeOn);
  // The kept lines on standard error, once the terminal is restored.
  void PrintKeptLines();
  std::vector<std::string> arguments_;
  std::vector<std::string> keptAfterExit_;
  TextScreen screen_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<PosixSerialDevice> serial_;
  std::function<void()> breakHandler_;
  int64_t monotonicOrigin_ = 0;
  // A pause that starts within this long of the last one's end counts from
  // that end.
  static constexpr int64_t kPauseChainMs = 2;
  int64_t lastPauseEnd_ = -1000;
  // The console may have a key to read (a poll said so, or the last look
  // found one); false after a look that found none.
  bool consoleInputPossible_ = true;
};

}  // namespace platform
