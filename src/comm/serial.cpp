#include "comm/serial.h"

#include "platform/platform.h"
#include "util/clock.h"

using platform::Sys;

int ComPort = 0;
uint8_t TxQueue[kTxQueueSize];
uint16_t TxHead = 0;
uint16_t TxTail = 0;

namespace {

// The second half of an extended local key (NUL, then its scan code).
bool scanCodePending = false;
uint8_t pendingScanCode = 0;
// A caller's byte read ahead and handed back (the key after a lone ESC).
bool callerKeyPending = false;
uint8_t pendingCallerKey = 0;

bool CallerKeyWaiting() { return callerKeyPending || Sys().Serial().CharacterWaiting(); }

uint8_t ReceiveCallerKey() {
  if (callerKeyPending) {
    callerKeyPending = false;
    return pendingCallerKey;
  }
  return Sys().Serial().Receive();
}

// How long a flush waits for a line that takes nothing before it gives up:
// a caller who stops reading must not hold the program (and the operator's
// keys) in a flush; what the line cannot take waits in the queue.
constexpr uint32_t kFlushPatienceMs = 500;
// Set when a flush gave up, until a flush sees the line empty again: a line
// known to be full is not waited for again meanwhile.
bool lineStalled = false;
// The tick since which the line has taken nothing the program sent, or -1
// while it takes what it is given.
int32_t lineFullSince = -1;
// The door's call watch, run while a full queue waits for the line.
void (*fullQueueWatch)() = nullptr;
// True while that watch runs: what it writes (the time left, a farewell)
// finds the queue as full as it was and must not wait inside the wait.
bool watchRunning = false;
// How long one sleep for room lasts at most: the watch runs at least this
// often while the queue waits (the time left and the time limit go by the
// second).
constexpr uint32_t kRoomWaitMs = 250;

struct RateSetting {
  long requested;
  uint8_t lineSettings;  // rate in bits 7-5; no parity, one stop bit, 8 data bits
  long rate;
};

// 14400 is not a rate the driver can set: it gets the next one up.
constexpr RateSetting kRates[] = {
    {300, 0x43, 300},     {600, 0x63, 600},     {1200, 0x83, 1200},
    {2400, 0xA3, 2400},   {4800, 0xC3, 4800},   {9600, 0xE3, 9600},
    {14400, 0x03, 19200}, {19200, 0x03, 19200}, {38400, 0x23, 38400},
};
constexpr RateSetting kOtherRate = {0, 0x23, 38400};

const RateSetting& SettingFor(long requested) {
  for (const RateSetting& setting : kRates)
    if (setting.requested == requested) return setting;
  return kOtherRate;
}

platform::SerialDevice& Device() { return Sys().Serial(); }

bool QueueEmpty() { return TxHead == TxTail; }

uint16_t NextSlot(uint16_t slot) { return slot + 1 == kTxQueueSize ? 0 : slot + 1; }

// Hands queued characters to the device, oldest first, until the queue is
// empty or the device takes no more.
void DrainQueue() {
  while (!QueueEmpty() && ComTrySend(TxQueue[TxTail])) TxTail = NextSlot(TxTail);
}

void NoteLineFull() {
  if (lineFullSince < 0) lineFullSince = TickCount();
}

bool QueueFull() { return NextSlot(TxHead) == TxTail; }

// A full queue waits for the line rather than lose a reading caller's bytes:
// it sleeps until the line can take more, with the door's watch running, so
// that the time limit, a lost carrier and a line that takes nothing for a
// minute still end the call. Returns false when the character cannot wait
// (the watch itself is writing, or the line was dropped meanwhile).
bool WaitForQueueRoom() {
  if (watchRunning) return false;
  for (;;) {
    DrainQueue();
    if (!QueueFull()) return true;
    if (fullQueueWatch != nullptr) {
      watchRunning = true;
      fullQueueWatch();
      watchRunning = false;
    }
    if (ComPort == 0) return false;
    Sys().IdleUntilLineRoom(kRoomWaitMs);
  }
}

// Waits until the device has sent what it holds, within the patience (none
// for a line already known to be full); false when the line took nothing.
bool WaitForDevice() {
  if (Device().WaitUntilSentWithin(lineStalled ? 0 : kFlushPatienceMs)) {
    lineStalled = false;
    return true;
  }
  lineStalled = true;
  NoteLineFull();
  return false;
}

}  // namespace

uint8_t LineSettingsFor(long requested) { return SettingFor(requested).lineSettings; }

long RateFor(long requested) { return SettingFor(requested).rate; }

bool ComOpen(long baud) {
  if (ComPort == 0) return true;
  if (!Device().Initialize(ComPort)) return false;
  Device().SetRate(RateFor(baud));
  // What was sent before the port opened (the status line's first colours)
  // waited in the queue for it.
  DrainQueue();
  return true;
}

std::string ComOpenProblem() { return Device().InitializeProblem(); }

platform::RefusalNote ComOpenRefusal() { return Device().InitializeRefusal(); }

platform::LineFacts ComLineFacts() {
  if (ComPort == 0) return platform::LineFacts();
  return Device().Facts();
}

void ComSetCallerUtf8(bool utf8) {
  if (ComPort != 0) Device().SetCallerUtf8(utf8);
}

void ComAskCallerCharset() {
  if (ComPort != 0) Device().AskCallerCharset();
}

void ComClose() {
  if (ComPort == 0) return;
  // What is still in TxQueue stays there: only the device's own buffer is
  // sent before the port is released, as far as the line takes it.
  WaitForDevice();
  Device().Deinitialize();
}

void ComHangUp() {
  if (ComPort != 0) Device().LowerDtr();
}

bool ComCarrier() {
  if (ComPort == 0) return true;
  return Device().Carrier();
}

bool ComTrySend(uint8_t ch) {
  if (!Device().TrySend(ch)) {
    NoteLineFull();
    return false;
  }
  lineFullSince = -1;
  return true;
}

void ComQueueChar(uint8_t ch) {
  // Full: the program waits for the line (no alarm: a pause of the speaker
  // for every character would only stop the game longer). Only what the
  // door writes while ending the call can be lost here.
  if (QueueFull() && !WaitForQueueRoom()) return;
  TxQueue[TxHead] = ch;
  TxHead = NextSlot(TxHead);
}

void ComSetFullQueueWatch(void (*watch)()) { fullQueueWatch = watch; }

void ComSendChar(uint8_t ch) {
  if (ComPort == 0) return;
  if (!QueueEmpty()) {
    // Behind what is already waiting, so the sending order holds.
    ComQueueChar(ch);
    DrainQueue();
  } else if (!ComTrySend(ch)) {
    ComQueueChar(ch);
  }
}

void ComFlushOutput() {
  if (ComPort == 0) return;
  // Once the carrier is gone the queue can never drain into the line, and a
  // line that takes nothing may never drain either; the call watch notices
  // both, so stop waiting instead of hanging here.
  do {
    if (!WaitForDevice()) return;
    DrainQueue();
  } while (!QueueEmpty() && Device().Carrier());
  WaitForDevice();
}

void ComSendQueued() {
  if (ComPort == 0) return;
  DrainQueue();
  // A line that was full and has since taken everything (the device's own
  // buffer too) is full no more.
  if (lineFullSince >= 0 && QueueEmpty() && Device().WaitUntilSentWithin(0)) {
    lineFullSince = -1;
    lineStalled = false;
  }
}

int32_t ComLineFullTicks() {
  if (ComPort == 0 || lineFullSince < 0) return 0;
  return TickCount() - lineFullSince;
}

bool ComCharReady() {
  if (ComPort == 0) return LocalKeyPressed();
  if (CallerKeyWaiting()) return true;
  return LocalKeyPressed();
}

uint8_t ComReadChar() {
  if (LocalKeyPressed()) return LocalReadKey();
  return ReceiveCallerKey();
}

uint8_t ComGetKey() { return ComGetSourcedKey().ch; }

SourcedKey ComGetSourcedKey() {
  // A local run reads the same keyboard, with the same NUL-then-scan-code
  // form for extended keys.
  if (ComPort == 0 || LocalKeyPressed()) return {LocalReadKey(), KeySource::Local};
  return {ReceiveCallerKey(), KeySource::Caller};
}

bool ComKeyWaitingFrom(KeySource source) {
  if (source == KeySource::Local) return LocalKeyPressed();
  return ComPort != 0 && CallerKeyWaiting();
}

uint8_t ComGetKeyFrom(KeySource source) {
  if (source == KeySource::Local || ComPort == 0) return LocalReadKey();
  return ReceiveCallerKey();
}

void ComPutBackCallerKey(uint8_t ch) {
  callerKeyPending = true;
  pendingCallerKey = ch;
}

void ComPurgeInput() {
  while (LocalKeyPressed()) LocalReadKey();
  callerKeyPending = false;
  if (ComPort != 0) Device().PurgeInput();
}

bool LocalKeyPressed() { return scanCodePending || Sys().KeyWaiting(); }

uint8_t LocalReadKey() {
  if (scanCodePending) {
    scanCodePending = false;
    return pendingScanCode;
  }
  const platform::KeyStroke key = Sys().ReadKey();
  if (key.ch == 0) {
    scanCodePending = true;
    pendingScanCode = key.scan;
  }
  return key.ch;
}

void ResetSerialState() {
  ComPort = 0;
  for (uint8_t& slot : TxQueue) slot = 0;
  TxHead = 0;
  TxTail = 0;
  scanCodePending = false;
  pendingScanCode = 0;
  callerKeyPending = false;
  pendingCallerKey = 0;
  lineStalled = false;
  lineFullSince = -1;
  fullQueueWatch = nullptr;
  watchRunning = false;
}
