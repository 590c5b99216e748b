// The serial device over sockets, as only a socket line behaves: a socket
// pair of which the device gets one end as "socket:<fd>" or "telnet:<fd>"
// (the test holds the other, the caller), a connection back to a listening
// port, the line a drop file names, and the board's signals. What every line
// does alike is in posix_line_contract_test.cpp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/line_test_callers.h"
#include "platform/posix_line.h"
#include "platform/posix_platform.h"

namespace {

using namespace std::chrono_literals;

// Telnet command bytes are held as strings so that sequences can be joined with +. kOffers is
// built from them, so they must stay defined above it: initialisation within one source file runs
// top to bottom.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE";
// BINARY is the byte zero and needs the count constructor, because a plain "\0" literal would
// convert to an empty string and vanish from every sequence.
const std::string ECHO_ = "\x01", SGA = "\x03", BINARY = std::string(1, '\0'), NAWS = "\x1F";
const std::string kOffers = IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY;

using line_test::kPatience;
using line_test::Pattern;
using line_test::Peer;
using line_test::ReceiveAll;
using line_test::SendUntilRefused;
using line_test::WaitFor;

class PosixLineTest : public ::testing::Test {
 protected:
  PosixLineTest() : device(platform::MakeSerialDevice()) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller.Adopt(pair[0]);
    doorEnd = pair[1];
    unsetenv("QUABBLER_CHARSET");
    platform::ResetLineEndRequest();
  }
  ~PosixLineTest() override {
    // The port is closed while the descriptor it was opened from still exists; doorEnd belongs to
    // the fixture and is closed separately.
    device->Deinitialize();
    close(doorEnd);
    unsetenv("QUABBLER_COM1");
    unsetenv("QUABBLER_CHARSET");
    platform::ResetLineEndRequest();
  }

  // Builds a form such as "telnet:7" for port 1. Variables that affect the line, like the
  // character set, are set before this call.
  void Open(const std::string& kind = "socket") {
    setenv("QUABBLER_COM1", (kind + ":" + std::to_string(doorEnd)).c_str(), 1);
    ASSERT_TRUE(device->Initialize(1));
  }

  size_t FillDevice(const std::string& text) { return SendUntilRefused(*device, text); }

  Peer caller;
  int doorEnd = -1;
  std::unique_ptr<platform::PosixSerialDevice> device;
};

TEST_F(PosixLineTest, TheCallerClosingIsALostCarrier) {
  struct Case {
    const char* what;
    std::function<void(Peer&)> end;
  };
  const Case cases[] = {
      {"closed", [](Peer& p) { p.Close(); }},
      {"shut down for writing", [](Peer& p) { shutdown(p.fd(), SHUT_WR); }},
  };
  // Each case uses its own socket pair, since ending a connection spoils it for the next one.
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Peer peer(pair[0]);
    setenv("QUABBLER_COM1", ("socket:" + std::to_string(pair[1])).c_str(), 1);
    ASSERT_TRUE(device->Initialize(1)) << c.what;
    close(pair[1]);  // the device works on its own duplicate
    peer.Send("z");
    c.end(peer);
    // Bytes sent before the end are still the caller's.
    EXPECT_TRUE(WaitFor([&] { return device->CharacterWaiting(); })) << c.what;
    EXPECT_EQ(device->Receive(), 'z') << c.what;
    // Asked only after the pending 'z' was taken, which the device must still hand over although
    // the caller has already gone.
    EXPECT_FALSE(device->Carrier()) << c.what;
    EXPECT_EQ(device->InputDescriptor(), -1) << c.what;
    // With the carrier lost a byte counts as accepted, so a loop that retries until TrySend
    // succeeds comes to an end.
    EXPECT_TRUE(device->TrySend('x')) << c.what;
    device->WaitUntilSent();
    EXPECT_FALSE(device->CharacterWaiting()) << c.what;
    // Zero is the answer when no character can come any more; waiting here would never end.
    EXPECT_EQ(device->Receive(), 0) << c.what;
    device->PurgeInput();
    device->LowerDtr();
    device->Deinitialize();
  }
}

TEST_F(PosixLineTest, LoweringDtrShutsTheConnectionDown) {
  Open();
  device->LowerDtr();
  EXPECT_EQ(caller.Read(1, 1000ms), "");  // end of input on the caller's side
  EXPECT_FALSE(device->Carrier());
}

TEST_F(PosixLineTest, PurgeDropsAFlood) {
  Open();
  const std::string flood = Pattern(50000);
  caller.Send(flood);
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  device->PurgeInput();
  EXPECT_FALSE(device->CharacterWaiting());
  caller.Send("k");
  EXPECT_EQ(ReceiveAll(*device, 1), "k");
}

// --- Telnet ----------------------------------------------------------------------

TEST_F(PosixLineTest, TelnetOffersItsOptionsBeforeAnythingElse) {
  Open("telnet");
  ASSERT_TRUE(device->TrySend('A'));
  ASSERT_TRUE(device->TrySend('\xFF'));
  ASSERT_TRUE(device->TrySend('B'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  // Four bytes follow the offers for three sent: a data byte 0xFF goes out doubled so that it is
  // not taken for a command.
  EXPECT_EQ(caller.Read(kOffers.size() + 4), kOffers + "A" + IAC + IAC + "B");
}

TEST_F(PosixLineTest, TelnetKeysComeWithoutNegotiationAndRepliesGoOut) {
  Open("telnet");
  EXPECT_EQ(caller.Read(kOffers.size()), kOffers);
  caller.Send(IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY);
  caller.Send("p" + IAC + WILL + NAWS + "\r\n" + IAC + IAC + "\r" + std::string(1, '\0') + "q");
  EXPECT_EQ(ReceiveAll(*device, 5), "p\r\xFF\rq");
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_EQ(caller.Read(3), IAC + DONT + NAWS);
}

TEST_F(PosixLineTest, TelnetNegotiationAloneIsNoKey) {
  Open("telnet");
  // The explicit length 4 keeps the zero bytes of the subnegotiation, which would otherwise end
  // the literal at its first character.
  caller.Send(IAC + DO + ECHO_ + IAC + WILL + NAWS + IAC + "\xFA" + NAWS + std::string("\0\x50\0\x19", 4) + IAC +
              "\xF0");
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_EQ(caller.Read(kOffers.size() + 3), kOffers + IAC + DONT + NAWS);
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_TRUE(device->Carrier());
}

TEST_F(PosixLineTest, TelnetPurgeStillAnswers) {
  Open("telnet");
  EXPECT_EQ(caller.Read(kOffers.size()), kOffers);
  caller.Send("junk" + IAC + DO + NAWS + "more");
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  std::this_thread::sleep_for(50ms);
  device->PurgeInput();
  EXPECT_FALSE(device->CharacterWaiting());
  // The purge throws away the text around the request but still answers the request itself.
  EXPECT_EQ(caller.Read(3), IAC + WONT + NAWS);
}

TEST_F(PosixLineTest, ACallerWhoFloodsNegotiationAndReadsNothingIsReadNoFurther) {
  Open("telnet");
  // The line toward the caller is full, so no reply can leave.
  const size_t taken = FillDevice(Pattern(4000000));
  std::string flood;
  // Makes 60000 bytes of requests, each owing a three-byte reply. The key comes last, so it can
  // arrive only after every request was handled.
  for (int i = 0; i < 20000; ++i) flood += IAC + DO + NAWS;  // each owes a refusal
  flood += "k";
  auto sender = std::async(std::launch::async, [&] { caller.Send(flood); });
  // Held-back replies are bounded: the device stops reading, and offers no
  // input for an idle wait to wake on.
  EXPECT_TRUE(WaitFor([&] {
    // The call also drives the device, which takes in more of the flood each time until it stops
    // reading.
    EXPECT_FALSE(device->CharacterWaiting());
    return device->InputDescriptor() == -1;
  }));
  EXPECT_FALSE(device->CharacterWaiting());
  // A descriptor of -1 with the carrier still up means reading is paused, unlike after a hang-up,
  // where both are gone.
  EXPECT_TRUE(device->Carrier());
  // Once the caller reads again, the replies go and the key comes.
  auto reader = std::async(std::launch::async, [&] { return caller.Read(100000000, 1000ms); });
  EXPECT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }, 10000ms));
  EXPECT_EQ(device->Receive(), 'k');
  ASSERT_EQ(sender.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(reader.wait_for(kPatience), std::future_status::ready);
  const std::string got = reader.get();
  // Strictly greater, because 0xFF bytes in the pattern are doubled on the way out. The first is
  // byte 73: 73 * 7 = 511, and 511 % 256 = 255.
  ASSERT_GT(got.size(), kOffers.size() + taken + 20000 * 3);
  std::string refusals;
  for (int i = 0; i < 20000; ++i) refusals += IAC + WONT + NAWS;
  // The replies must be the last 60000 bytes, complete and unbroken, behind everything that was
  // accepted earlier.
  EXPECT_TRUE(got.substr(got.size() - refusals.size()) == refusals);
}

// --- Character set ------------------------------------------------------------------

TEST_F(PosixLineTest, Utf8TurnsTheProgramsBytesIntoCharacters) {
  setenv("QUABBLER_CHARSET", "UTF8", 1);
  Open();
  for (const char c : std::string("\x1B[0m\xC9\xCD\xBB\r\n\x01")) ASSERT_TRUE(device->TrySend(static_cast<uint8_t>(c)));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(caller.Read(18), "\x1B[0m╔═╗\r\n☺");
  caller.Send("é!");
  EXPECT_EQ(ReceiveAll(*device, 2), "\x82!");
}

// --- Connecting back to the board ------------------------------------------------------

TEST_F(PosixLineTest, TcpConnectsToTheBoardsPort) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  for (const std::string kind : {"tcp", "telnet-tcp"}) {
    setenv("QUABBLER_COM1", (kind + ":127.0.0.1:" + port).c_str(), 1);
    ASSERT_TRUE(device->Initialize(1)) << kind;
    Peer board(accept(listener, nullptr, nullptr));
    ASSERT_GE(board.fd(), 0);
    const std::string offers = kind == "tcp" ? "" : kOffers;
    ASSERT_TRUE(device->TrySend('h'));
    device->SendGathered();  // what was gathered goes out as the program sleeps
    EXPECT_EQ(board.Read(offers.size() + 1), offers + "h") << kind;
    board.Send("k");
    EXPECT_EQ(ReceiveAll(*device, 1), "k") << kind;
    board.Close();
    EXPECT_TRUE(WaitFor([&] { return !device->Carrier(); })) << kind;
    device->Deinitialize();
  }
  close(listener);
  // Nobody listening any more: the port cannot be opened.
  setenv("QUABBLER_COM1", ("tcp:127.0.0.1:" + port).c_str(), 1);
  EXPECT_FALSE(device->Initialize(1));
}

// --- The line a drop file names ------------------------------------------------------

TEST_F(PosixLineTest, TheDropFilesLineWinsOverTheEnvironment) {
  // A path that cannot be opened, so Initialize can succeed only through the override.
  setenv("QUABBLER_COM1", "/nonexistent/ttyS0", 1);
  ASSERT_TRUE(device->SetLineOverride(1, "socket:" + std::to_string(doorEnd)));
  ASSERT_TRUE(device->Initialize(1));
  ASSERT_TRUE(device->TrySend('o'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(caller.Read(1), "o");
  // Other ports keep what the environment says.
  EXPECT_FALSE(device->Initialize(2));
}

TEST_F(PosixLineTest, ADescriptorThatIsNotAnOpenSocketIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  // Yields a number that was just freed. Nothing may open a descriptor before the loop below, or
  // the number would be valid again.
  int closed = dup(pipeEnds[0]);
  close(closed);
  for (const std::string& form :
       {"socket:" + std::to_string(pipeEnds[0]), "telnet:" + std::to_string(closed), std::string("socket:x"),
        std::string("tcp:nowhere"), std::string("")}) {
    EXPECT_FALSE(device->SetLineOverride(1, form)) << form;
  }
  // The socket is a good one here, so the refusal is due to the port number alone: ports count
  // from 1.
  EXPECT_FALSE(device->SetLineOverride(0, "socket:" + std::to_string(doorEnd)));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // Nothing was set: the environment still decides.
  setenv("QUABBLER_COM1", "/nonexistent/ttyS0", 1);
  EXPECT_FALSE(device->Initialize(1));
}

// --- The board's signals -------------------------------------------------------------

TEST_F(PosixLineTest, SighupAndSigtermMakeTheCarrierLost) {
  platform::InstallLineSignalHandlers();
  for (const int sig : {SIGHUP, SIGTERM}) {
    // The request stays set until it is reset, so without this the second signal's round would
    // start with the carrier already lost.
    platform::ResetLineEndRequest();
    Open();
    EXPECT_TRUE(device->Carrier());
    auto receiving = std::async(std::launch::async, [&] { return device->Receive(); });
    EXPECT_EQ(receiving.wait_for(100ms), std::future_status::timeout);
    // The handler has run by the time raise returns, so the request can be checked at once. The
    // signal goes to this thread, so the receiving thread has to notice the request by itself.
    raise(sig);
    EXPECT_TRUE(platform::LineEndRequested());
    // A wait notices within its slice.
    ASSERT_EQ(receiving.wait_for(1s), std::future_status::ready) << sig;
    EXPECT_EQ(receiving.get(), 0);
    EXPECT_FALSE(device->Carrier()) << sig;
    EXPECT_EQ(device->InputDescriptor(), -1) << sig;
    // The next round opens the same doorEnd and expects a carrier, so this must leave the
    // connection itself standing.
    device->Deinitialize();
  }
  // SIGPIPE does not end the program: a send to a closed socket just fails.
  EXPECT_EQ(raise(SIGPIPE), 0);
  // Signal handlers belong to the whole process, so the defaults are put back for the tests that
  // follow.
  signal(SIGHUP, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
