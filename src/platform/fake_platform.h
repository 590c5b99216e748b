// A platform for tests: a virtual clock that moves only when the program
// pauses or idles, scripted local keys and caller bytes, and recorded output.
// Nothing here sleeps or touches a terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Thrown by `FakePlatform::Exit`, so a test sees the exit code.
struct ExitCalled {
  int code;
};

// The code the program ends with while running `body`, or -1 if it returns.
template <class Body>
int ExitCodeOf(Body body) {
  try {
    body();
  } catch (const ExitCalled& exit) {
    return exit.code;
  }
  return -1;
}

class FakeSerial : public SerialDevice {
 public:
  bool Initialize(int port) override;
  void SetRate(long baud) override;
  bool TrySend(uint8_t ch) override;
  void WaitUntilSent() override;
  bool WaitUntilSentWithin(uint32_t patienceMs) override;
  bool CharacterWaiting() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void PurgeInput() override;
  void LowerDtr() override;
  void Deinitialize() override;
  std::string InitializeProblem() const override { return initializeProblem; }
  RefusalNote InitializeRefusal() const override { return initializeRefusal; }
  LineFacts Facts() const override { return facts; }
  void SetCallerUtf8(bool utf8) override { callerUtf8 = utf8; }
  void AskCallerCharset() override { ++charsetQuestions; }

  // What Facts says, and the last SetCallerUtf8.
  LineFacts facts;
  std::optional<bool> callerUtf8;
  int charsetQuestions = 0;

  // Bytes the program sent that the device accepted, in order.
  std::string sent;
  // Bytes from the caller, not yet read.
  std::deque<uint8_t> incoming;
  void Type(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  // Bytes from the caller that arrive at `atMs` of virtual time (the clock
  // the device is given by its platform), as a line hands over a key's
  // bytes in more than one read.
  void TypeAt(uint64_t atMs, const std::string& bytes);
  // When the next byte still on its way arrives, if one is.
  std::optional<uint64_t> NextArrivalMs() const;
  const uint64_t* clock = nullptr;

  // Device behaviour a test may set.
  bool initializeSucceeds = true;
  // What InitializeProblem says after a failed Initialize.
  std::string initializeProblem;
  // What InitializeRefusal says after a failed Initialize.
  RefusalNote initializeRefusal;
  bool carrier = true;
  // How many more characters TrySend accepts; negative means unlimited.
  long acceptBudget = -1;
  // The caller has stopped reading: nothing is accepted, and every wait for
  // room runs out of patience.
  bool readerStopped = false;
  // Characters held by the "device" until WaitUntilSent (flush) empties it.
  // When the budget is exhausted, WaitUntilSent restores it to this value.
  long budgetAfterFlush = -1;
  // A slow reader: while the program sleeps for room on the line
  // (IdleUntilLineRoom), the budget comes back to budgetAfterFlush after
  // this many ms of virtual time.
  uint32_t msToMakeRoom = 10;

  // What happened, for tests that check the order of driver calls.
  std::vector<std::string> calls;
  int initializedPort = 0;
  long rate = 0;
  bool dtrLowered = false;
  bool open = false;

 private:
  // Moves the bytes whose time has come to `incoming`.
  void Deliver();
  struct Arrival { uint64_t atMs; uint8_t byte; };
  std::deque<Arrival> arrivals_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  ClockReading Now() override;
  // The wall clock read as if its zone were UTC.
  int64_t UtcSeconds() override;
  int64_t MonotonicMs() override { return static_cast<int64_t>(monotonicBaseMs_ + elapsedMs); }
  void Pause(uint32_t ms) override;
  // Moves the clocks on by `ms` and is recorded in `sleeps`; sleeps for real
  // as well while `realSleeps` holds, because what a plain sleep waits for
  // is another process, which runs in real time.
  void Sleep(uint32_t ms) override;
  void IdleUntilInput(uint32_t ms) override;
  void IdleUntilLineInput(uint32_t ms) override;
  // Virtual time passes until the reader has made room (see
  // FakeSerial::msToMakeRoom), or all of `ms` when it makes none.
  void IdleUntilLineRoom(uint32_t ms) override;
  bool KeyWaiting() override;
  KeyStroke ReadKey() override;
  TextScreen& Screen() override { return screen; }
  void Beep() override { ++beeps; }
  void Tone(unsigned hz, uint32_t ms) override;
  SerialDevice& Serial() override { return serial; }
  // Recorded in `lineOverrides`; refused (and not recorded) for the forms in
  // `refusedLines`, as the real platform refuses a socket that is not open.
  bool SetLineOverride(int port, const std::string& form) override;
  std::vector<std::string> Arguments() override { return arguments; }
  std::optional<std::string> Environment(const std::string& name) override;
  void KeepAfterExit(const std::string& line) override { keptAfterExit.push_back(line); }
  void SetBreakHandler(std::function<void()> handler) override { breakHandler = std::move(handler); }
  [[noreturn]] void Exit(int code) override;

  // --- Scripting ---------------------------------------------------------
  // The wall clock reads this local date and time from now on. The monotonic
  // clock is not touched: setting the clock is not time passing.
  void SetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                uint8_t second, uint8_t hundredths = 0);
  // Move both clocks forward without the program pausing.
  void Advance(uint64_t ms);
  // Step the wall clock alone by `ms` (negative: back), as a DST change or
  // an operator setting the clock does; the monotonic clock goes on.
  void StepWallClock(int64_t ms) { startMsOfEpoch_ += ms; }
  // Local keys, available from now (or from `atMs` of virtual time on).
  void PressKey(uint8_t ch, uint8_t scan = 0);
  void PressKeys(const std::string& text);
  void PressKeyAt(uint64_t atMs, uint8_t ch, uint8_t scan = 0);
  void SetEnv(const std::string& name, const std::string& value) { environment[name] = value; }
  // Run once, when the program next idles waiting for input: what another
  // process does while the program waits (the sysop's tool at a key).
  std::function<void()> atNextIdle;

  // --- Observation -------------------------------------------------------
  uint64_t elapsedMs = 0;       // virtual time since the wall clock was set
  uint64_t pausedMs = 0;        // of which spent in Pause
  std::vector<uint32_t> pauses; // every Pause, in order
  std::vector<uint32_t> sleeps; // every Sleep, in order
  // False for a test whose other process is none (a lock this process
  // holds): the sleeps then only move the clocks.
  bool realSleeps = true;
  int idleCalls = 0;            // IdleUntilInput and IdleUntilLineInput calls: the wake-ups of waiting loops
  int roomWaits = 0;            // IdleUntilLineRoom calls
  struct ToneCall { unsigned hz; uint32_t ms; };
  std::vector<ToneCall> tones;
  int beeps = 0;
  // Safety net: a program that idles this long without input is stuck.
  uint64_t idleLimitMs = 24ull * 3600 * 1000;

  TextScreen screen;
  FakeSerial serial;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::function<void()> breakHandler;
  std::map<int, std::string> lineOverrides;
  std::set<std::string> refusedLines;
  // Every line kept for the operator to read after the exit, in order.
  std::vector<std::string> keptAfterExit;

  // The text of row `row` (1-based) of the local screen, 80 bytes.
  std::string ScreenRow(int row) const;

 private:
  struct ScriptedKey { uint64_t atMs; KeyStroke key; };
  std::deque<ScriptedKey> keys_;
  int64_t startMsOfEpoch_ = 0;  // the wall clock's start, in ms since 1980-01-01
  uint64_t monotonicBaseMs_ = 0;  // monotonic time before the wall clock was last set
  uint64_t idledMs_ = 0;
  void RunAtNextIdle();
  // The idle's step cut short where a caller's byte arrives.
  uint64_t MsToNextArrival(uint64_t ms) const;
};

}  // namespace platform
