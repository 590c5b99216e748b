// The seam between the door and the machine it runs on.
//
// Everything the program takes from the operating system, the BIOS and the
// serial driver passes through `Platform`: the clock, pauses, the local
// keyboard and text screen, the speaker, the caller's serial device, the
// command line, the environment and the exit. The program installs the POSIX
// implementation at start; tests install `FakePlatform` (fake_platform.h),
// whose clock is virtual and whose devices are scripted and recorded.
//
// Files are not behind the seam: the program works on real files in its
// current directory, and tests run in a temporary directory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/refusal_tally.h"

namespace platform {

// Local wall-clock time as DOS reports it (int 21h AH=2Ah and AH=2Ch).
struct ClockReading {
  uint16_t year = 1980;
  uint8_t month = 1;   // 1..12
  uint8_t day = 1;     // 1..31
  uint8_t weekday = 2; // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;

  uint32_t MillisecondsOfDay() const {
    return ((hour * 60u + minute) * 60u + second) * 1000u + hundredths * 10u;
  }
};

// One key as the BIOS keyboard service returns it: `ch` is the character, or
// 0 for an extended key whose PC scan code is then in `scan`.
struct KeyStroke {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

// The PC's colour text screen: 80 x 25 cells of a code page 437 byte and an
// attribute (bits 0-2 foreground, 3 bright, 4-6 background, 7 blink), and the
// hardware cursor. The local terminal code draws into it; the console shows it.
struct TextScreen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
  };
  std::array<std::array<Cell, kColumns>, kRows> cells{};  // [row - 1][column - 1]
  int cursorColumn = 1;  // 1-based screen coordinates
  int cursorRow = 1;
  // Bumped by every writer, so the console can tell when to show it again.
  uint64_t generation = 0;

  Cell& At(int column, int row) { return cells[row - 1][column - 1]; }
  const Cell& At(int column, int row) const { return cells[row - 1][column - 1]; }
  void Touch() { ++generation; }
};

// What the caller's line told about the caller once it opened: facts the
// door cannot learn from a modem, empty where the line says nothing.
struct LineFacts {
  // The address the connection comes from (numeric, IPv4 or IPv6), for a
  // line over a socket.
  std::string peerAddress;
  // For an rlogin connection opened on this machine: the local account
  // that opened it (an OpenSSH account's forwarding), when the kernel tells.
  std::string peerAccount;
  // An rlogin line's handshake: the client's user name, the server's user
  // name and the terminal ("type/speed"), as sent (bounded in length).
  bool rlogin = false;
  std::string clientUser, serverUser, terminal;
  // What the caller's terminal said of its character set: a telnet
  // TERMINAL-TYPE or CHARSET answer, the rlogin terminal field. Unknown
  // until it has said something.
  enum class Charset { Unknown, Cp437, Utf8 };
  Charset charset = Charset::Unknown;
  // The line has asked (AskCallerCharset) and the caller's side has not yet
  // answered every question.
  bool askingCharset = false;
};

// The caller's serial line, with the operations of a FOSSIL driver. Ports are
// numbered from 1 (COM1). None of these ever ends the program.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Initialise the driver for COM port `port`: true when the port is ready.
  virtual bool Initialize(int port) = 0;
  // Set the line to `baud`, 8 data bits, no parity, 1 stop bit.
  virtual void SetRate(long baud) = 0;
  // Hand over one character without waiting: false when not accepted now.
  virtual bool TrySend(uint8_t ch) = 0;
  // Wait until everything the device holds has been sent.
  virtual void WaitUntilSent() = 0;
  // The same, but give up once the line has taken nothing for `patienceMs`
  // (a caller who has stopped reading): false then, and the line stays open.
  virtual bool WaitUntilSentWithin(uint32_t patienceMs) {
    (void)patienceMs;
    WaitUntilSent();
    return true;
  }
  // True when a received character waits (it is not removed).
  virtual bool CharacterWaiting() = 0;
  // Remove and return the next received character, waiting for it.
  virtual uint8_t Receive() = 0;
  // True while the carrier (DCD) is present.
  virtual bool Carrier() = 0;
  // Throw away everything received and not yet read.
  virtual void PurgeInput() = 0;
  // Lower DTR: the modem hangs up; the device stays initialised.
  virtual void LowerDtr() = 0;
  // Release the port.
  virtual void Deinitialize() = 0;
  // After an Initialize that failed: why, in words for the sysop (the line
  // as configured, what was wrong with it or the system's error, and what to
  // set instead); empty when there is nothing more to say than that the port
  // is not there.
  virtual std::string InitializeProblem() const { return std::string(); }
  // After an Initialize that refused a network call before its first byte:
  // whether the log is to tell of this refusal, and the counts of earlier
  // refusals that it tells (refusal_tally.h). Logged, with nothing to tell,
  // for any other failure.
  virtual RefusalNote InitializeRefusal() const { return RefusalNote(); }
  // What the line told about the caller (see LineFacts).
  virtual LineFacts Facts() const { return LineFacts(); }
  // From now on the program's bytes go to the caller as UTF-8 (true) or
  // as code page 437 (false), and the caller's come back the same way.
  // A line with no character set of its own ignores it.
  virtual void SetCallerUtf8(bool utf8) { (void)utf8; }
  // Asks the caller's side what its terminal shows, where the line can ask
  // (telnet): the answer shows in Facts().charset once it has come, and
  // Facts().askingCharset is true until then.
  virtual void AskCallerCharset() {}
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Clock ---------------------------------------------------------------
  // The local wall clock: for what is shown and logged. It can step (a DST
  // change, the clock being set), so no span is ever measured on it.
  virtual ClockReading Now() = 0;
  // The same clock as seconds since 1970-01-01 UTC: the times the boards of
  // a league tell one another, whatever their zones. It steps as Now() does.
  virtual int64_t UtcSeconds() = 0;
  // Milliseconds on a clock that only ever moves forward at the pace of real
  // time, from 0 when the program started: every span (the time limit,
  // inactivity, pauses, the spinner, the critters) is measured on it.
  virtual int64_t MonotonicMs() = 0;
  // Pause for `ms` milliseconds (the program's animation and tone pauses).
  virtual void Pause(uint32_t ms) = 0;
  // A plain sleep of `ms` milliseconds: nothing is shown or sent, no input
  // or signal is looked at, nothing ends. For a retry that waits on another
  // process (a lock it holds), never for what the caller sees.
  virtual void Sleep(uint32_t ms) = 0;
  // Idle until a local key or a received serial character may be waiting, or
  // `ms` milliseconds have passed, whichever comes first. Waiting loops call
  // this between polls instead of spinning. It may return early.
  virtual void IdleUntilInput(uint32_t ms) = 0;
  // The same for the caller's line alone: a received serial character (or
  // the line's end) may be waiting, or `ms` have passed. Local keys do not
  // end it; they wait to be read afterwards.
  virtual void IdleUntilLineInput(uint32_t ms) = 0;
  // Idle until the caller's line may take more of what the program sent
  // (or the line has ended, or a signal came), or `ms` have passed: the wait
  // of a full send queue. It may return early.
  virtual void IdleUntilLineRoom(uint32_t ms) { Pause(ms); }

  // --- Local keyboard (BIOS int 16h) ---------------------------------------
  virtual bool KeyWaiting() = 0;
  // Remove and return the next key, waiting for one.
  virtual KeyStroke ReadKey() = 0;

  // --- Local screen and speaker --------------------------------------------
  virtual TextScreen& Screen() = 0;
  // The BIOS beep of a BEL written to the local screen.
  virtual void Beep() = 0;
  // The speaker at `hz` for `ms` milliseconds, then silence.
  virtual void Tone(unsigned hz, uint32_t ms) = 0;

  // --- Caller's line --------------------------------------------------------
  virtual SerialDevice& Serial() = 0;
  // Makes COM port `port` the kind of line `form` names for the rest of the
  // run, as a drop file tells it: "stdio" (the standard input and output),
  // "socket:<fd>", "telnet:<fd>", "tcp:<host>:<port>",
  // "telnet-tcp:<host>:<port>" or a device path. False, and nothing changed,
  // when the platform has no such line or `form` cannot be one (a descriptor
  // that is not an open socket). Takes effect when the port is initialised.
  virtual bool SetLineOverride(int port, const std::string& form) {
    (void)port;
    (void)form;
    return false;
  }

  // --- Command line and environment ------------------------------------------
  // The arguments after the program's name, as the shell passed them.
  virtual std::vector<std::string> Arguments() = 0;
  // The environment variable `name`, its name matched without regard to case.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;

  // --- Words for the operator -------------------------------------------------
  // Keeps `line` (code page 437 text, no line end) for the operator to read
  // after the program has ended: the message that ended the call, the usage
  // screen, the exit banner. The local screen goes with the exit; the real
  // platform prints the kept lines, in order, on its standard error once the
  // terminal is restored (never on a standard output that is the caller's
  // line), and the fake records them; a platform with no operator drops them.
  virtual void KeepAfterExit(const std::string& line) { (void)line; }

  // --- Break and exit --------------------------------------------------------
  // Called when the operator breaks a local run (Ctrl-C at the local
  // keyboard, SIGINT). The handler is expected to end the program.
  virtual void SetBreakHandler(std::function<void()> handler) = 0;
  // End the program with `code`. The real platform shows the screen one last
  // time, restores the terminal and ends the process; the fake throws
  // `platform::ExitCalled` so a test can observe the code.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// The platform in use. `Install` is called once by `main`, and by each test.
Platform& Sys();
void Install(Platform* platform);

}  // namespace platform
