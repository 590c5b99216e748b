/*
 * Plays the machine for a test: clock, keyboard, serial line and exit, all driven by a script.
 * Most of it hangs on elapsedMs, which pauses, sleeps, tones and idles move on, and against which
 * scripted keys and caller bytes fall due. The serial device reads the same counter through a
 * pointer that the platform's constructor sets. Waits that could never end throw instead, so a
 * stuck program fails its test and does not hang it.
 */
#include "platform/fake_platform.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/civil_days.h"

namespace platform {
namespace {

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

// --- FakeSerial -------------------------------------------------------------

bool FakeSerial::Initialize(int port) {
  calls.push_back("init " + std::to_string(port));
  initializedPort = port;
  open = initializeSucceeds;
  return initializeSucceeds;
}

void FakeSerial::SetRate(long baud) {
  calls.push_back("rate " + std::to_string(baud));
  rate = baud;
}

bool FakeSerial::TrySend(uint8_t ch) {
  // A port never initialised takes nothing: what is sent before it opens
  // waits in the program's queue.
  if (initializedPort == 0 || readerStopped || acceptBudget == 0) return false;
  // Only a positive budget is counted down. A negative one stays as it is and so never runs out.
  if (acceptBudget > 0) --acceptBudget;
  sent.push_back(static_cast<char>(ch));
  return true;
}

void FakeSerial::WaitUntilSent() {
  calls.push_back("flush");
  // A negative budgetAfterFlush leaves the budget alone, so an exhausted line stays exhausted
  // after a flush.
  if (budgetAfterFlush >= 0) acceptBudget = budgetAfterFlush;
}

// The patience is not used and no virtual time passes: whether the reader has stopped decides the
// result at once.
bool FakeSerial::WaitUntilSentWithin(uint32_t) {
  WaitUntilSent();
  return !readerStopped;
}

void FakeSerial::TypeAt(uint64_t atMs, const std::string& bytes) {
  // Bytes are queued in the order of the calls and Deliver looks only at the front, so script them
  // in order of time: a byte for 100 ms queued behind one for 500 ms arrives at 500.
  for (const char c : bytes) arrivals_.push_back({atMs, static_cast<uint8_t>(c)});
}

std::optional<uint64_t> FakeSerial::NextArrivalMs() const {
  if (arrivals_.empty()) return std::nullopt;
  return arrivals_.front().atMs;
}

void FakeSerial::Deliver() {
  while (!arrivals_.empty() && clock != nullptr && arrivals_.front().atMs <= *clock) {
    incoming.push_back(arrivals_.front().byte);
    arrivals_.pop_front();
  }
}

bool FakeSerial::CharacterWaiting() {
  Deliver();
  return !incoming.empty();
}

uint8_t FakeSerial::Receive() {
  Deliver();
  // Throws where a real line would block, because nothing could move the virtual clock during the
  // wait.
  if (incoming.empty()) throw std::runtime_error("FakeSerial: Receive with no caller byte scripted");
  const uint8_t ch = incoming.front();
  incoming.pop_front();
  return ch;
}

bool FakeSerial::Carrier() { return carrier; }

void FakeSerial::PurgeInput() {
  calls.push_back("purge");
  // Bytes already due are brought in first so that they are purged too; those still on their way
  // arrive later as scripted.
  Deliver();
  incoming.clear();
}

void FakeSerial::LowerDtr() {
  calls.push_back("dtr");
  dtrLowered = true;
}

void FakeSerial::Deinitialize() {
  calls.push_back("deinit");
  open = false;
}

// --- FakePlatform -----------------------------------------------------------

FakePlatform::FakePlatform() {
  serial.clock = &elapsedMs;
  SetClock(1995, 7, 4, 12, 0, 0);
  Install(this);
}

FakePlatform::~FakePlatform() {
  // Uninstalls only itself: if another platform has been installed since, that one stays.
  if (&Sys() == this) Install(nullptr);
}

void FakePlatform::SetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour,
                            uint8_t minute, uint8_t second, uint8_t hundredths) {
  const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1980, 1, 1);
  // Milliseconds since 1980-01-01. For 1980-01-02 00:00:01.50 this is 86400000 + 1000 + 500 =
  // 86401500.
  startMsOfEpoch_ = days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10;
  // The time passed so far goes into the base before the counter returns to 0, which keeps
  // MonotonicMs unchanged across the call. Times given to PressKeyAt and TypeAt count from the new
  // zero.
  monotonicBaseMs_ += elapsedMs;
  elapsedMs = 0;
}

ClockReading FakePlatform::Now() {
  const int64_t ms = startMsOfEpoch_ + static_cast<int64_t>(elapsedMs);
  const int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days + DaysFromCivil(1980, 1, 1), y, m, d);
  ClockReading r;
  r.year = static_cast<uint16_t>(y);
  r.month = static_cast<uint8_t>(m);
  r.day = static_cast<uint8_t>(d);
  // Sunday is 0. For 1980-01-01 the day number is 3652, 3652 % 7 is 5, and (5 + 4 + 7) % 7 gives
  // 2, a Tuesday. The added 7 keeps the sum from going negative for days before 1970.
  r.weekday = static_cast<uint8_t>(((days + DaysFromCivil(1980, 1, 1)) % 7 + 4 + 7) % 7);  // 1970-01-01 was a Thursday
  r.hour = static_cast<uint8_t>(rest / 3600000);
  rest %= 3600000;
  r.minute = static_cast<uint8_t>(rest / 60000);
  rest %= 60000;
  r.second = static_cast<uint8_t>(rest / 1000);
  r.hundredths = static_cast<uint8_t>(rest % 1000 / 10);
  return r;
}

int64_t FakePlatform::UtcSeconds() {
  const int64_t ms = DaysFromCivil(1980, 1, 1) * kMsPerDay + startMsOfEpoch_ + static_cast<int64_t>(elapsedMs);
  // Rounds down before 1970 too, where plain division would round towards zero: -1 ms gives -1000
  // / 1000 = -1 and not 0.
  return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

void FakePlatform::Advance(uint64_t ms) { elapsedMs += ms; }

void FakePlatform::Pause(uint32_t ms) {
  pauses.push_back(ms);
  pausedMs += ms;
  elapsedMs += ms;
}

void FakePlatform::Sleep(uint32_t ms) {
  sleeps.push_back(ms);
  elapsedMs += ms;
  if (realSleeps) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t FakePlatform::MsToNextArrival(uint64_t ms) const {
  const std::optional<uint64_t> next = serial.NextArrivalMs();
  // A byte that is already due does not shorten the wait here; the callers test for waiting input
  // themselves.
  if (!next || *next <= elapsedMs) return ms;
  return std::min<uint64_t>(ms, *next - elapsedMs);
}

void FakePlatform::RunAtNextIdle() {
  if (!atNextIdle) return;
  const std::function<void()> action = std::move(atNextIdle);
  // Cleared before the call, so the action runs once and may itself set the action for a later
  // idle.
  atNextIdle = nullptr;
  action();
}

void FakePlatform::IdleUntilInput(uint32_t ms) {
  ++idleCalls;
  // Runs before the step is worked out, so that a key or byte the action scripts can end this same
  // idle.
  RunAtNextIdle();
  uint64_t step = ms;
  if (!keys_.empty() && keys_.front().atMs > elapsedMs) step = std::min<uint64_t>(step, keys_.front().atMs - elapsedMs);
  // The nearest event wins: asked for 1000 ms with a key due in 300 and a byte due in 120, the
  // clock moves 120.
  step = std::min(step, MsToNextArrival(step));
  if (KeyWaiting() || serial.CharacterWaiting()) step = 0;
  if (step == 0 && ms > 0 && !KeyWaiting() && !serial.CharacterWaiting()) step = 1;
  elapsedMs += step;
  idledMs_ += step;
  // idledMs_ is one total for all three kinds of idle, and input does not reset it.
  if (idledMs_ > idleLimitMs) throw std::runtime_error("FakePlatform: program idles without end");
}

void FakePlatform::IdleUntilLineInput(uint32_t ms) {
  ++idleCalls;
  RunAtNextIdle();
  // Scripted caller bytes are there at once; local keys do not end it.
  const uint64_t step = serial.CharacterWaiting() ? 0 : MsToNextArrival(ms);
  elapsedMs += step;
  idledMs_ += step;
  if (idledMs_ > idleLimitMs) throw std::runtime_error("FakePlatform: program idles without end");
}

void FakePlatform::IdleUntilLineRoom(uint32_t ms) {
  ++roomWaits;
  // Room comes if the budget is not yet used up or a flush would refill it. With a budget of 0,
  // budgetAfterFlush 64 and msToMakeRoom 10, a wait of 500 ms takes 10 and leaves a budget of 64;
  // with a stopped reader it takes the full 500.
  const bool roomComes = !serial.readerStopped && (serial.acceptBudget != 0 || serial.budgetAfterFlush > 0);
  const uint64_t step = roomComes ? std::min<uint64_t>(ms, serial.msToMakeRoom) : ms;
  if (roomComes && serial.acceptBudget == 0) serial.acceptBudget = serial.budgetAfterFlush;
  elapsedMs += step;
  idledMs_ += step;
  if (idledMs_ > idleLimitMs) throw std::runtime_error("FakePlatform: program waits for the line without end");
}

bool FakePlatform::KeyWaiting() { return !keys_.empty() && keys_.front().atMs <= elapsedMs; }

KeyStroke FakePlatform::ReadKey() {
  if (keys_.empty()) throw std::runtime_error("FakePlatform: ReadKey with no key scripted");
  // Reading a key that is not due yet moves the clock to its time, as a blocking read would. This
  // wait does not count towards the idle limit.
  if (keys_.front().atMs > elapsedMs) elapsedMs = keys_.front().atMs;
  const KeyStroke key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void FakePlatform::PressKey(uint8_t ch, uint8_t scan) { PressKeyAt(elapsedMs, ch, scan); }

void FakePlatform::PressKeys(const std::string& text) {
  for (unsigned char c : text) PressKey(c);
}

void FakePlatform::PressKeyAt(uint64_t atMs, uint8_t ch, uint8_t scan) {
  keys_.push_back({atMs, KeyStroke{ch, scan}});
}

void FakePlatform::Tone(unsigned hz, uint32_t ms) {
  tones.push_back({hz, ms});
  elapsedMs += ms;
}

std::optional<std::string> FakePlatform::Environment(const std::string& name) {
  for (const auto& [key, value] : environment)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return std::nullopt;
}

bool FakePlatform::SetLineOverride(int port, const std::string& form) {
  // A refused form leaves an earlier override of the port in place.
  if (refusedLines.count(form) != 0) return false;
  lineOverrides[port] = form;
  return true;
}

// Throwing unwinds the program's stack, so destructors run on the way to the test. ExitCalled is
// not a std::exception, so a handler for those lets it through.
void FakePlatform::Exit(int code) { throw ExitCalled{code}; }

std::string FakePlatform::ScreenRow(int row) const {
  std::string text;
  for (int column = 1; column <= TextScreen::kColumns; ++column)
    text.push_back(static_cast<char>(screen.At(column, row).ch));
  return text;
}

}  // namespace platform
