#include "comm/serial.h"

#include "platform/platform.h"

using platform::Sys;

int ComPort = 0;
uint8_t TxQueue[kTxQueueSize];
uint16_t TxHead = 0;
uint16_t TxTail = 0;

namespace {

// The second half of an extended local key (NUL, then its scan code).
bool scanCodePending = false;
uint8_t pendingScanCode = 0;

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

}  // namespace

uint8_t LineSettingsFor(long requested) { return SettingFor(requested).lineSettings; }

long RateFor(long requested) { return SettingFor(requested).rate; }

bool ComOpen(long baud) {
  if (ComPort == 0) return true;
  if (!Device().Initialize(ComPort)) return false;
  Device().SetRate(RateFor(baud));
  return true;
}

std::string ComOpenProblem() { return Device().InitializeProblem(); }

void ComClose() {
  if (ComPort == 0) return;
  // What is still in TxQueue stays there: only the device's own buffer is
  // sent before the port is released.
  Device().WaitUntilSent();
  Device().Deinitialize();
}

void ComHangUp() {
  if (ComPort != 0) Device().LowerDtr();
}

bool ComCarrier() {
  if (ComPort == 0) return true;
  return Device().Carrier();
}

bool ComTrySend(uint8_t ch) { return Device().TrySend(ch); }

void ComQueueChar(uint8_t ch) {
  const uint16_t next = NextSlot(TxHead);
  if (next == TxTail) {
    // Full: the character is lost, and the operator hears about it.
    Sys().Tone(5000, 1000);
    Sys().Tone(500, 100);
    return;
  }
  TxQueue[TxHead] = ch;
  TxHead = next;
}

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
  // Once the carrier is gone the queue can never drain into the line; the
  // call watch notices the loss, so stop waiting instead of hanging here.
  do {
    Device().WaitUntilSent();
    DrainQueue();
  } while (!QueueEmpty() && Device().Carrier());
  Device().WaitUntilSent();
}

bool ComCharReady() {
  if (ComPort == 0) return LocalKeyPressed();
  if (Device().CharacterWaiting()) return true;
  return LocalKeyPressed();
}

uint8_t ComReadChar() {
  if (LocalKeyPressed()) return LocalReadKey();
  return Device().Receive();
}

uint8_t ComGetKey() { return ComGetSourcedKey().ch; }

SourcedKey ComGetSourcedKey() {
  // A local run reads the same keyboard, with the same NUL-then-scan-code
  // form for extended keys.
  if (ComPort == 0 || LocalKeyPressed()) return {LocalReadKey(), KeySource::Local};
  return {Device().Receive(), KeySource::Caller};
}

bool ComKeyWaitingFrom(KeySource source) {
  if (source == KeySource::Local) return LocalKeyPressed();
  return ComPort != 0 && Device().CharacterWaiting();
}

uint8_t ComGetKeyFrom(KeySource source) {
  if (source == KeySource::Local || ComPort == 0) return LocalReadKey();
  return Device().Receive();
}

void ComPurgeInput() {
  while (LocalKeyPressed()) LocalReadKey();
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
}
