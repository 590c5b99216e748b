#include "comm/serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace {

using platform::FakePlatform;

// Resets the globals both before and after a test, so nothing leaks in either direction. The fake
// is a member: it is built before the constructor's body runs and outlives the destructor's body.
// ResetSerialState does not touch it; its clean log comes from being new for each test.
class SerialTest : public ::testing::Test {
 protected:
  SerialTest() { ResetSerialState(); }
  ~SerialTest() override { ResetSerialState(); }

  // A caller on COM1, the port open.
  void OpenRemote() {
    // Has to come before ComOpen, which for port 0 returns true without touching the device.
    ComPort = 1;
    ASSERT_TRUE(ComOpen(38400));
    // Drops the "init" and "rate" entries, so a test can compare the whole log with its own calls.
    sys.serial.calls.clear();
  }

  // Adding the queue size keeps the result positive when TxHead has wrapped and TxTail has not:
  // with head 2 and tail 16382 it gives 4.
  int Queued() const { return (TxHead - TxTail + kTxQueueSize) % kTxQueueSize; }

  void Send(const std::string& text) {
    for (unsigned char c : text) ComSendChar(c);
  }

  FakePlatform sys;
};

// --- Line settings ------------------------------------------------------------

TEST(SerialRates, TableOfRequestedRates) {
  struct Case {
    long requested;
    uint8_t byte;
    long rate;
  };
  // The byte holds the rate in bits 7-5: 0xE3 is 111 followed by 00011. 14400 shares the 19200
  // entry, so both its byte and its rate are those of 19200.
  const Case cases[] = {
      {300, 0x43, 300},     {600, 0x63, 600},     {1200, 0x83, 1200},   {2400, 0xA3, 2400},
      {4800, 0xC3, 4800},   {9600, 0xE3, 9600},   {14400, 0x03, 19200}, {19200, 0x03, 19200},
      {38400, 0x23, 38400},
      // Anything else gets the fastest rate.
      {0, 0x23, 38400},     {110, 0x23, 38400},   {57600, 0x23, 38400}, {-1, 0x23, 38400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSettingsFor(c.requested), c.byte) << c.requested;
    EXPECT_EQ(RateFor(c.requested), c.rate) << c.requested;
    // Always eight data bits, no parity, one stop bit.
    EXPECT_EQ(LineSettingsFor(c.requested) & 0x1F, 0x03) << c.requested;
  }
}

TEST_F(SerialTest, OpenInitialisesThePortThenSetsTheRate) {
  ComPort = 2;
  EXPECT_TRUE(ComOpen(14400));
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"init 2", "rate 19200"}));

  // Resetting the globals leaves the fake's log alone, so the log is cleared separately before the
  // second port is tried.
  ResetSerialState();
  sys.serial.calls.clear();
  ComPort = 1;
  // 110 is not in the rate table and falls through to the 38400 default.
  EXPECT_TRUE(ComOpen(110));
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"init 1", "rate 38400"}));
}

TEST_F(SerialTest, OpenFailsWhenThePortCannotBeInitialised) {
  ComPort = 1;
  sys.serial.initializeSucceeds = false;
  EXPECT_FALSE(ComOpen(2400));
  // No "rate" entry follows, because ComOpen returns as soon as Initialize fails.
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"init 1"}));
}

// --- Local run ----------------------------------------------------------------

TEST_F(SerialTest, LocalRunMakesNoDeviceCalls) {
  // A lost carrier and waiting input on the device would show up in the results if a local run
  // consulted it.
  sys.serial.carrier = false;
  sys.serial.Type("xyz");
  EXPECT_TRUE(ComOpen(2400));
  EXPECT_TRUE(ComCarrier());
  ComSendChar('A');
  ComFlushOutput();
  ComHangUp();
  ComClose();
  EXPECT_TRUE(sys.serial.calls.empty());
  EXPECT_EQ(sys.serial.sent, "");
  EXPECT_FALSE(sys.serial.dtrLowered);
  // ComSendChar returns before it reaches the queue, so nothing is left behind for a later port.
  EXPECT_EQ(TxHead, TxTail);
}

TEST_F(SerialTest, LocalRunReadsTheLocalKeyboardOnly) {
  sys.serial.Type("c");  // nobody is on the line; this is never read
  EXPECT_FALSE(ComCharReady());
  sys.PressKeys("k");
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComGetKey(), 'k');
  EXPECT_FALSE(ComCharReady());
  // The caller's character is still there: with ComPort at 0, neither ComCharReady nor ComGetKey
  // goes to the device.
  EXPECT_EQ(sys.serial.incoming.size(), 1u);
}

TEST_F(SerialTest, LocalRunPurgeEmptiesTheKeyboardOnly) {
  sys.serial.Type("c");
  sys.PressKeys("ab");
  sys.PressKey(0, 0x3B);  // F1: its scan code is pending after the NUL
  // Takes four reads: 'a', 'b', the NUL and its scan code. The pending scan code keeps
  // LocalKeyPressed true, so the loop does not stop after the NUL and leave half a key behind.
  ComPurgeInput();
  EXPECT_FALSE(LocalKeyPressed());
  EXPECT_FALSE(ComCharReady());
  EXPECT_TRUE(sys.serial.calls.empty());
  EXPECT_EQ(sys.serial.incoming.size(), 1u);
}

// --- Extended keys and the order of input -------------------------------------

TEST_F(SerialTest, ExtendedLocalKeyComesAsNulThenScanCode) {
  // Both routes must behave alike: port 0 goes straight to the keyboard, and port 1 does so
  // because LocalKeyPressed is true. The port need not be open, since no read reaches the device.
  for (int port : {0, 1}) {
    ResetSerialState();
    ComPort = port;
    sys.PressKey(0, 0x4D);  // Right arrow
    sys.PressKeys("x");
    ASSERT_TRUE(ComCharReady()) << port;
    EXPECT_EQ(ComGetKey(), 0) << port;
    // The scan code waits even though the BIOS buffer only holds "x".
    EXPECT_TRUE(LocalKeyPressed()) << port;
    // LocalReadKey hands out the pending scan code before it asks the platform for another key, so
    // 0x4D comes ahead of the waiting 'x'.
    EXPECT_EQ(ComGetKey(), 0x4D) << port;
    EXPECT_EQ(ComGetKey(), 'x') << port;
    EXPECT_FALSE(LocalKeyPressed()) << port;
  }
}

TEST_F(SerialTest, PendingScanCodeIsReadEvenWhenNoKeyWaits) {
  sys.PressKey(0, 0x3B);
  EXPECT_EQ(LocalReadKey(), 0);
  // The keyboard buffer is empty by now; the pending flag alone makes this true, so code that
  // polls before reading still gets the second half.
  EXPECT_TRUE(LocalKeyPressed());
  EXPECT_EQ(LocalReadKey(), 0x3B);
  EXPECT_FALSE(LocalKeyPressed());
}

TEST_F(SerialTest, CallerNulIsAnOrdinaryCharacter) {
  OpenRemote();
  // The explicit length is needed because the text starts with NUL, where a plain C string would
  // end.
  sys.serial.Type(std::string("\0a", 2));
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComGetKey(), 0);
  EXPECT_FALSE(LocalKeyPressed());  // no scan code is made up for it
  EXPECT_EQ(ComGetKey(), 'a');
}

TEST_F(SerialTest, LocalKeyIsTakenBeforeTheCallersCharacter) {
  OpenRemote();
  sys.serial.Type("r");
  sys.PressKeys("l");
  EXPECT_TRUE(ComCharReady());
  // The local side wins although the caller's character arrived first, because LocalKeyPressed is
  // tested before the device is read.
  EXPECT_EQ(ComGetKey(), 'l');
  EXPECT_EQ(ComGetKey(), 'r');
  EXPECT_FALSE(ComCharReady());
}

TEST_F(SerialTest, CharReadySeesEitherSide) {
  OpenRemote();
  EXPECT_FALSE(ComCharReady());
  sys.serial.Type("r");
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComGetKey(), 'r');
  sys.PressKeys("l");
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComGetKey(), 'l');
}

TEST_F(SerialTest, PurgeEmptiesBothSides) {
  OpenRemote();
  sys.serial.Type("remote");
  sys.PressKeys("local");
  ComPurgeInput();
  EXPECT_FALSE(ComCharReady());
  // Local keys are read away one at a time and leave no trace in this log; the device's side is
  // emptied by a single call.
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"purge"}));
}

// --- Carrier, hang-up, close --------------------------------------------------

TEST_F(SerialTest, CarrierIsTheDevicesOnAnOpenLine) {
  OpenRemote();
  EXPECT_TRUE(ComCarrier());
  sys.serial.carrier = false;
  EXPECT_FALSE(ComCarrier());
}

TEST_F(SerialTest, HangUpLowersDtrAndKeepsThePortOpen) {
  OpenRemote();
  ComHangUp();
  EXPECT_TRUE(sys.serial.dtrLowered);
  EXPECT_TRUE(sys.serial.open);
  // Only the DTR line changes. Releasing the port remains the job of ComClose.
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"dtr"}));
}

TEST_F(SerialTest, CloseSendsWhatTheDeviceHoldsButNotTheQueue) {
  OpenRemote();
  // The device takes 'a' and 'b'. It refuses 'c', which starts the queue, and 'd', 'e' and 'f'
  // line up behind it, making four.
  sys.serial.acceptBudget = 2;
  Send("abcdef");
  ASSERT_EQ(Queued(), 4);
  ComClose();
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"flush", "deinit"}));
  // The wait covers what the device already accepted; ComClose does not drain TxQueue, so "cdef"
  // is not sent.
  EXPECT_EQ(sys.serial.sent, "ab");
  EXPECT_FALSE(sys.serial.open);
}

// --- Sending --------------------------------------------------------------------

TEST_F(SerialTest, SendGoesStraightToTheDeviceWhenItAccepts) {
  OpenRemote();
  Send("hello");
  EXPECT_EQ(sys.serial.sent, "hello");
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(sys.serial.calls.empty());  // never waits
}

TEST_F(SerialTest, OrderIsKeptWhileTheDeviceBufferIsFull) {
  OpenRemote();
  sys.serial.acceptBudget = 0;
  // 'A' is tried on the device first and queued when refused. 'B' finds a queue that is not empty
  // and joins it without being offered directly, otherwise it could overtake 'A'.
  Send("A");
  Send("B");
  EXPECT_EQ(sys.serial.sent, "");
  EXPECT_EQ(Queued(), 2);
  EXPECT_EQ(TxQueue[TxTail], 'A');

  // The device takes one more: the oldest goes first, the new one queues.
  sys.serial.acceptBudget = 1;
  // 'C' is queued before the drain starts, so the one free place goes to 'A', and 'B' and 'C'
  // remain.
  Send("C");
  EXPECT_EQ(sys.serial.sent, "A");
  EXPECT_EQ(Queued(), 2);

  // A budget of -1 lets every character through, so sending 'D' empties the whole queue in order.
  sys.serial.acceptBudget = -1;
  Send("D");
  EXPECT_EQ(sys.serial.sent, "ABCD");
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(sys.tones.empty());
}

TEST_F(SerialTest, QueueWrapsAroundItsEnd) {
  OpenRemote();
  // Starts two slots before the end: 'w' and 'x' take slots 16382 and 16383, 'y' and 'z' take 0
  // and 1, and the head stops at 2.
  TxHead = TxTail = kTxQueueSize - 2;
  sys.serial.acceptBudget = 0;
  Send("wxyz");
  EXPECT_EQ(TxHead, 2);
  EXPECT_EQ(Queued(), 4);
  sys.serial.acceptBudget = -1;
  // The new character goes into slot 2 and then everything drains, so head and tail meet at 3.
  Send("!");
  EXPECT_EQ(sys.serial.sent, "wxyz!");
  EXPECT_EQ(TxTail, 3);
  EXPECT_EQ(TxHead, 3);
}

// A caller who reads slowly: the device takes 100 characters each time it
// has made room. More than the queue holds is written at once.
TEST_F(SerialTest, AFullQueueWaitsForASlowReaderAndLosesNothing) {
  OpenRemote();
  sys.serial.acceptBudget = 0;
  sys.serial.budgetAfterFlush = 100;
  std::string text;
  for (int i = 0; i < 3 * kTxQueueSize; ++i) text.push_back(static_cast<char>(i * 7 + i / 251));
  Send(text);
  // The program slept for room (no alarm) instead of dropping anything.
  EXPECT_GT(sys.roomWaits, 0);
  EXPECT_TRUE(sys.tones.empty());
  ComFlushOutput();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(sys.serial.sent, text);
}

// While the queue waits, the door's watch runs at every wake; what the
// watch itself writes does not wait inside the wait, and once it has dropped
// the line the wait ends.
int watchRuns = 0;
void WatchThatDropsTheLineOnItsThirdRun() {
  ++watchRuns;
  ComSendChar('!');
  if (watchRuns == 3) ComPort = 0;
}

TEST_F(SerialTest, AFullQueueRunsTheWatchWhileItWaitsForALineThatTakesNothing) {
  OpenRemote();
  sys.serial.readerStopped = true;
  watchRuns = 0;
  ComSetFullQueueWatch(WatchThatDropsTheLineOnItsThirdRun);
  std::string queued(kTxQueueSize - 1, 'q');
  Send(queued);
  EXPECT_EQ(watchRuns, 0);
  const uint64_t before = sys.elapsedMs;
  Send("lost");
  EXPECT_EQ(watchRuns, 3);
  EXPECT_EQ(sys.roomWaits, 2);
  // It slept between the runs, a quarter of a second at most each.
  EXPECT_EQ(sys.elapsedMs - before, 500u);
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(Queued(), kTxQueueSize - 1);
  EXPECT_EQ(sys.serial.sent, "");
}

TEST_F(SerialTest, WhatIsSentBeforeTheLineOpensWaitsForIt) {
  ComPort = 1;
  Send("\x1b[0;30;47m");
  EXPECT_EQ(sys.serial.sent, "");
  ASSERT_TRUE(ComOpen(38400));
  EXPECT_EQ(sys.serial.sent, "\x1b[0;30;47m");
  Send("\x1b[0m");
  EXPECT_EQ(sys.serial.sent, "\x1b[0;30;47m\x1b[0m");
  EXPECT_EQ(Queued(), 0);
}

TEST_F(SerialTest, AFlushGivesUpOnALineThatTakesNothingAndThenDoesNotWaitAgain) {
  OpenRemote();
  sys.serial.readerStopped = true;
  Send("stuck");
  EXPECT_GT(Queued(), 0);
  ComFlushOutput();
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"flush"}));
  EXPECT_EQ(sys.serial.sent, "");
  ComClose();  // returns too, the queue unsent
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"flush", "flush", "deinit"}));
}

TEST_F(SerialTest, TheLineCountsAsFullFromItsFirstRefusalUntilItTakesAgain) {
  OpenRemote();
  EXPECT_EQ(ComLineFullTicks(), 0);
  sys.serial.readerStopped = true;
  Send("a");
  sys.Advance(1000);
  EXPECT_EQ(ComLineFullTicks(), 18);
  Send("b");  // refused again: still counted from the first refusal
  sys.Advance(1000);
  EXPECT_EQ(ComLineFullTicks(), 36);
  sys.serial.readerStopped = false;
  ComSendQueued();
  EXPECT_EQ(ComLineFullTicks(), 0);
  EXPECT_EQ(sys.serial.sent, "ab");
  ComPort = 0;
  EXPECT_EQ(ComLineFullTicks(), 0);
}

TEST_F(SerialTest, ALineThatHasSentWhatItHeldIsFullNoMore) {
  OpenRemote();
  sys.serial.readerStopped = true;
  ComFlushOutput();  // gives up: the line takes nothing
  sys.Advance(2000);
  EXPECT_EQ(ComLineFullTicks(), 36);
  sys.serial.readerStopped = false;  // the caller reads again; nothing was queued
  ComSendQueued();
  EXPECT_EQ(ComLineFullTicks(), 0);
}

TEST_F(SerialTest, FlushWaitsUntilTheQueueHasLeft) {
  OpenRemote();
  // With nothing accepted at first, all 250 characters are queued, and only the waits inside
  // ComFlushOutput make room.
  sys.serial.acceptBudget = 0;
  sys.serial.budgetAfterFlush = 100;  // each wait frees room for 100
  std::string text;
  for (int i = 0; i < 250; ++i) text.push_back(static_cast<char>(' ' + i % 90));
  Send(text);
  ASSERT_EQ(Queued(), 250);
  ComFlushOutput();
  EXPECT_EQ(sys.serial.sent, text);
  EXPECT_EQ(Queued(), 0);
  // Wait, send 100; wait, send 100; wait, send 50; then a last wait.
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>(4, "flush")));
}

TEST_F(SerialTest, FlushWithAnEmptyQueueWaitsForTheDeviceTwice) {
  OpenRemote();
  ComFlushOutput();
  // The loop body runs once before its condition is tested, which gives the first wait; the second
  // is the one after the loop.
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"flush", "flush"}));
}

TEST_F(SerialTest, FlushGivesUpWhenTheCarrierIsGone) {
  OpenRemote();
  sys.serial.acceptBudget = 0;  // and it never takes another
  Send("stuck");
  // Without this the loop condition would stay true, since the queue never empties. With the
  // carrier gone, one pass ends it and the final wait adds the second "flush".
  sys.serial.carrier = false;
  ComFlushOutput();  // returns instead of waiting for ever
  EXPECT_EQ(sys.serial.sent, "");
  EXPECT_EQ(sys.serial.calls, (std::vector<std::string>{"flush", "flush"}));
}

TEST_F(SerialTest, NothingIsSentAfterThePortWasDropped) {
  OpenRemote();
  // Mimics the line being dropped while the program goes on writing: ComSendChar and
  // ComFlushOutput both return before they touch the queue or the device.
  ComPort = 0;
  Send("gone");
  ComFlushOutput();
  EXPECT_EQ(sys.serial.sent, "");
  EXPECT_TRUE(sys.serial.calls.empty());
}

}  // namespace
