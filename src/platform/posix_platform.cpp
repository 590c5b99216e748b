#include "platform/posix_platform.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/leak_check.h"
#include "platform/posix_clock.h"
#include "platform/posix_crash_restore.h"
#include "platform/posix_kept_lines.h"
#include "platform/posix_line.h"


namespace platform {
namespace {

volatile std::sig_atomic_t breakRequested = 0;
PosixPlatform* current = nullptr;

void OnInterrupt(int) { breakRequested = 1; }

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The width to fold the operator's lines to: a terminal's own (80 when it
// does not say); none for a file, a pipe or the journal.
std::size_t StandardErrorWidth() {
  if (!isatty(STDERR_FILENO)) return 0;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  monotonicOrigin_ = SteadyMs();
  current = this;
  // Raw mode delivers Ctrl-C as a key; read by the console, it breaks. The
  // console starts when first used, once the caller's line is open: a line
  // on the standard streams keeps it off them.
  console_ = MakeDeferredConsole([this] { Break(); });
  serial_ = MakeSerialDevice();
  // A board that hands the caller the standard streams has them from the
  // start: a start that fails before the line is open (the usage screen, a
  // port that cannot be opened) must not draw the console on them either.
  if (EnvironmentGivesStreamsToLine()) ClaimStandardStreams(StreamsUser::Line);
  InstallLineSignalHandlers();
  InstallCrashHandlers();
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  Install(this);
}

PosixPlatform::~PosixPlatform() {
  console_->Restore();
  current = nullptr;
}

ClockReading PosixPlatform::Now() { return LocalWallClock(); }

int64_t PosixPlatform::UtcSeconds() { return UtcWallSeconds(); }

int64_t PosixPlatform::MonotonicMs() { return SteadyMs() - monotonicOrigin_; }

void PosixPlatform::Wait(int64_t ms, WakeOn wakeOn) {
  const bool localInput = wakeOn == WakeOn::LocalKey || wakeOn == WakeOn::AnyInput;
  const bool serialInput = wakeOn == WakeOn::LineInput || wakeOn == WakeOn::AnyInput;
  const bool lineRoom = wakeOn == WakeOn::LineRoom;
  const bool pause = !localInput && !serialInput && !lineRoom;
  // Pauses of an animation follow one another: each one's length counts
  // from the end of the one before when that was only just now, so the
  // drawing between them does not add up over a walk or a jump.
  const int64_t now = SteadyMs();
  const bool chained = pause && ms >= 0 && now - lastPauseEnd_ <= kPauseChainMs;
  const int64_t deadline = ms < 0 ? -1 : (chained ? lastPauseEnd_ : now) + ms;
  // Input from a side the wait does not end on is noted for later, and that
  // side is not watched again during this wait.
  bool consoleNoted = localInput, lineNoted = serialInput;
  for (;;) {
    if (breakRequested) Break();
    EndIfTheBoardAsked();
    // Input already taken in by the console or the device does not show on
    // their descriptors.
    if (localInput && KeyWaiting()) return;
    // The board asked the call to end: a plain pause has nothing left to
    // show, and the door looks at the line right after it.
    if (!localInput && !serialInput && LineEndRequested()) break;
    if (serialInput && serial_->CharacterWaiting()) return;
    int64_t slice = -1;
    if (deadline >= 0) {
      slice = deadline - SteadyMs();
      if (slice <= 0) break;
    }
    // About to sleep: what was drawn goes out now, to the caller in one
    // write and to the local screen, so neither lags behind while it sleeps.
    serial_->SendGathered();
    console_->Present(screen_, Console::Pace::Now);
    // Everything gathered has gone: the line has room now.
    if (lineRoom && serial_->OutputDescriptor() < 0) break;

    pollfd fds[4];
    nfds_t count = 0;
    int consoleAt = -1, lineAt = -1, roomAt = -1;
    const int consoleFd = console_->InputDescriptor();
    if (consoleFd >= 0 && (localInput || !consoleNoted)) {
      consoleAt = static_cast<int>(count);
      fds[count++] = {consoleFd, POLLIN, 0};
    }
    const int lineFd = serial_->InputDescriptor();
    if (lineFd >= 0 && (serialInput || (!lineNoted && serial_->WantsInputPoll()))) {
      lineAt = static_cast<int>(count);
      fds[count++] = {lineFd, POLLIN, 0};
    }
    const int roomFd = serial_->OutputDescriptor();
    if (roomFd >= 0) {
      roomAt = static_cast<int>(count);
      fds[count++] = {roomFd, POLLOUT, 0};
    }
    // With nothing to watch, poll is a sleep that a signal interrupts.
    const int ready = poll(count > 0 ? fds : nullptr, count, slice < 0 ? -1 : static_cast<int>(slice));
    if (breakRequested) Break();
    EndIfTheBoardAsked();
    if (ready < 0) {
      // Interrupted by a signal: a wait for input may end early (the caller
      // looks again), a plain pause keeps its length.
      if (!pause || deadline < 0) break;
      continue;
    }
    bool woken = false;
    if (consoleAt >= 0 && fds[consoleAt].revents != 0) {
      consoleInputPossible_ = true;
      consoleNoted = true;
      woken = woken || localInput;
    }
    if (lineAt >= 0) {
      serial_->NotePoll(fds[lineAt].revents != 0);
      if (fds[lineAt].revents != 0) {
        lineNoted = true;
        woken = woken || serialInput;
      }
    }
    if (roomAt >= 0 && fds[roomAt].revents != 0) {
      serial_->SendGathered();
      // Room on the line: a waiting program may hand it more at once.
      woken = woken || serialInput || lineRoom;
    }
    if (woken) break;
  }
  if (pause && deadline >= 0) lastPauseEnd_ = deadline;
}

void PosixPlatform::Pause(uint32_t ms) { Wait(ms, WakeOn::Nothing); }

void PosixPlatform::Sleep(uint32_t ms) { SleepMs(ms); }

void PosixPlatform::IdleUntilInput(uint32_t ms) { Wait(ms, WakeOn::AnyInput); }

void PosixPlatform::IdleUntilLineInput(uint32_t ms) { Wait(ms, WakeOn::LineInput); }

void PosixPlatform::IdleUntilLineRoom(uint32_t ms) { Wait(ms, WakeOn::LineRoom); }

bool PosixPlatform::KeyWaiting() {
  if (breakRequested) Break();
  EndIfTheBoardAsked();
  // The console is read only when a poll has said there may be a key: a
  // look that finds none needs a poll's word before the next read.
  if (!consoleInputPossible_) return false;
  if (console_->KeyWaiting()) return true;
  consoleInputPossible_ = false;
  return false;
}

KeyStroke PosixPlatform::ReadKey() {
  for (;;) {
    // A key already there is read at once; the wait below shows the screens
    // before it sleeps.
    if (KeyWaiting()) return console_->ReadKey();
    // Only the local keyboard can end this wait: serial input must not wake
    // it over and over. Headless, only a signal does.
    Wait(-1, WakeOn::LocalKey);
  }
}

void PosixPlatform::Beep() { console_->Beep(); }

void PosixPlatform::Tone(unsigned, uint32_t ms) {
  // The terminal cannot sound a frequency: a bell stands for the tone, and
  // the pause keeps its length.
  console_->Beep();
  Wait(ms, WakeOn::Nothing);
}

std::optional<std::string> PosixPlatform::Environment(const std::string& name) { return EnvironmentVariable(name); }

bool PosixPlatform::SetLineOverride(int port, const std::string& form) {
  if (!serial_->SetLineOverride(port, form)) return false;
  // A drop file that names the standard streams gives them to the caller
  // from now on, as QUABBLER_COM<n> does from the start.
  const std::optional<LineSpec> line = ParseLineSpec(form);
  if (line && line->kind == LineSpec::Kind::Stdio) ClaimStandardStreams(StreamsUser::Line);
  return true;
}

void PosixPlatform::SetBreakHandler(std::function<void()> handler) { breakHandler_ = std::move(handler); }

void PosixPlatform::EndIfTheBoardAsked() {
  if (LineEndRequested() && !serial_->LineOpen()) Break();
}

void PosixPlatform::Break() {
  breakRequested = 0;
  if (breakHandler_) breakHandler_();
  PosixPlatform::Exit(255);
}

void PosixPlatform::Exit(int code) {
  serial_->SendGathered();
  console_->Present(screen_, Console::Pace::Now);
  console_->Restore();
  serial_->ReleaseAtExit();
  std::fflush(nullptr);
  PrintKeptLines();
  CheckForLeaks();
  std::_Exit(code);
}

void PosixPlatform::PrintKeptLines() {
  if (keptAfterExit_.empty()) return;
  // A standard error that is the caller's line too (a board that made one
  // terminal the caller's input, output and error; inetd, whose socket is
  // all three) is no place for the operator's words: the log has them.
  if (StandardErrorReachesACaller()) return;
  if (StandardStreamsAreTheLine() && (SameFile(STDERR_FILENO, STDOUT_FILENO) || SameFile(STDERR_FILENO, STDIN_FILENO)))
    return;
  // Printable ASCII stays as it is; the rest of code page 437 becomes its
  // glyph, in UTF-8 as the console shows it.
  std::string text;
  const std::size_t width = StandardErrorWidth();
  for (const std::string& line : keptAfterExit_) {
    for (const std::string& row : WrapBetweenWords(line, width)) {
      for (const char c : row) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
          text.push_back(c);
        } else {
          AppendUtf8(Cp437Glyph(byte), text);
        }
      }
      text.push_back('\n');
    }
  }
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t count = write(STDERR_FILENO, text.data() + sent, text.size() - sent);
    if (count <= 0) break;
    sent += static_cast<std::size_t>(count);
  }
}

}  // namespace platform
