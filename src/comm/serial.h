// The caller's serial line through the platform's serial device (a FOSSIL
// driver's operations), with the program's own send queue, and the local
// keyboard.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// 0 for a local run, n for COM port n. Every test whether a caller is on
// line is ComPort != 0; the door layer sets it to 0 when it drops the line.
extern int ComPort;

constexpr int kTxQueueSize = 16384;
extern uint8_t TxQueue[kTxQueueSize];
extern uint16_t TxHead;  // slot the next queued character goes into
extern uint16_t TxTail;  // oldest queued character

// The line-settings byte and the rate set for a requested rate.
uint8_t LineSettingsFor(long requested);
long RateFor(long requested);

bool ComOpen(long baud);
// Why the last ComOpen failed, as the platform's device tells it (the line
// as configured and what was wrong, or the system's error); empty when it
// does not say.
std::string ComOpenProblem();
// Whether the log is to tell of the last ComOpen's refusal of a network
// call, and the counts it tells (SerialDevice::InitializeRefusal).
platform::RefusalNote ComOpenRefusal();
// What the open line told about the caller; nothing in a local run.
platform::LineFacts ComLineFacts();
// The caller's character set from now on (see SerialDevice::SetCallerUtf8).
void ComSetCallerUtf8(bool utf8);
// Asks the caller's side what its terminal shows (SerialDevice::AskCallerCharset).
void ComAskCallerCharset();
void ComClose();
void ComHangUp();
bool ComCarrier();
// Sends or queues ch; with the queue full it waits until the line takes
// more (see ComSetFullQueueWatch). The caller's bytes are never dropped.
void ComSendChar(uint8_t ch);
// Waits until everything sent so far has left, unless the line takes
// nothing for a while (a caller who stopped reading): then it gives up, and
// the rest waits in the queue.
void ComFlushOutput();
// Hands what waits in the queue to the device, as much as it takes now.
void ComSendQueued();
// Ticks for which the line has taken nothing the program sent (0 while it
// takes what it is given, and in a local run).
int32_t ComLineFullTicks();
bool ComCharReady();
uint8_t ComGetKey();

// Which side a key came from. Only the local keyboard speaks for the sysop:
// a caller's terminal can send any byte, the NUL of an extended key and
// its scan code included.
enum class KeySource { Local, Caller };
struct SourcedKey {
  uint8_t ch = 0;
  KeySource source = KeySource::Local;
};
// ComGetKey, with the side the key came from.
SourcedKey ComGetSourcedKey();
// The next key of one side only, waiting for it: the scan code after an
// extended key's NUL belongs to the side that sent the NUL.
uint8_t ComGetKeyFrom(KeySource source);
// True when a key of that side waits.
bool ComKeyWaitingFrom(KeySource source);
// Hands a caller's byte back, to be the caller's next key (one at most: the
// byte read ahead after a lone ESC).
void ComPutBackCallerKey(uint8_t ch);
void ComPurgeInput();
bool LocalKeyPressed();
uint8_t LocalReadKey();

// The door's call watch (the time limit, the carrier, a line that takes
// nothing), run while a full send queue waits for the line: it may end the
// call. Without one the wait goes on until the line takes more.
void ComSetFullQueueWatch(void (*watch)());

// Inner steps, visible for tests.
bool ComTrySend(uint8_t ch);
void ComQueueChar(uint8_t ch);
uint8_t ComReadChar();

// Back to the state at program start (tests).
void ResetSerialState();
