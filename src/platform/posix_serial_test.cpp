// The serial device over real pseudo-terminal pairs: the test holds the
// master side (the caller), the device opens the slave side as COM1.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_line.h"
#include "platform/posix_platform.h"

namespace {

using namespace std::chrono_literals;
using platform::PosixSerialDevice;

// Long enough for any wait below to end on a loaded machine; none of the
// tests takes it unless something is wrong.
constexpr auto kPatience = 10s;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The caller's end of a pseudo-terminal pair.
class Caller {
 public:
  Caller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    char name[128] = {};
    EXPECT_EQ(ptsname_r(master_, name, sizeof name), 0);
    slaveName_ = name;
  }
  ~Caller() { HangUp(); }

  const std::string& SlaveName() const { return slaveName_; }
  int Master() const { return master_; }

  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Reads until `count` bytes came, or nothing came for `quiet`.
  std::string Read(size_t count, std::chrono::milliseconds quiet = 2000ms) {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
      pollfd line{master_, POLLIN, 0};
      if (poll(&line, 1, static_cast<int>(quiet.count())) <= 0) break;
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  // The slave side's line settings, as the device left them.
  termios Settings() const {
    termios line{};
    EXPECT_EQ(tcgetattr(master_, &line), 0);
    return line;
  }

 private:
  int master_ = -1;
  std::string slaveName_;
};

// A byte pattern that shows a lost, doubled or swapped byte.
std::string Pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 7 + i / 251) % 256));
  return text;
}

class PosixSerialTest : public ::testing::Test {
 protected:
  PosixSerialTest() : device(platform::MakeSerialDevice()) {
    unsetenv("QUABBLER_COM2");
    setenv("QUABBLER_COM1", caller.SlaveName().c_str(), 1);
  }
  ~PosixSerialTest() override {
    device->Deinitialize();
    unsetenv("QUABBLER_COM1");
  }

  void Open() { ASSERT_TRUE(device->Initialize(1)); }

  // Sends the pattern until the device refuses, and again after a pause
  // until a pause brings no more room (the kernel moves a pseudo-terminal's
  // output along on its own time, so a line that refused may take more a
  // moment later); returns how many it took.
  size_t FillDevice(const std::string& text) {
    size_t taken = 0;
    for (int round = 0; round < 50 && taken < text.size(); ++round) {
      const size_t before = taken;
      while (taken < text.size() && device->TrySend(static_cast<uint8_t>(text[taken]))) ++taken;
      if (round > 0 && taken == before) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return taken;
  }

  Caller caller;
  std::unique_ptr<PosixSerialDevice> device;
};

TEST_F(PosixSerialTest, OpensTheNamedTerminalAsARawEightNoneOneLine) {
  Open();
  EXPECT_GE(device->InputDescriptor(), 0);
  device->SetRate(19200);
  termios line = caller.Settings();
  EXPECT_EQ(cfgetospeed(&line), B19200);
  EXPECT_EQ(cfgetispeed(&line), B19200);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CLOCAL), 0u);
  EXPECT_NE(line.c_cflag & CREAD, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_iflag & (IXON | ICRNL | ISTRIP), 0u);

  // Rates outside the table get the fastest one.
  for (const auto& [baud, speed] : std::vector<std::pair<long, speed_t>>{
           {300, B300}, {2400, B2400}, {9600, B9600}, {38400, B38400}, {57600, B38400}, {0, B38400}}) {
    device->SetRate(baud);
    line = caller.Settings();
    EXPECT_EQ(cfgetospeed(&line), speed) << baud;
  }
}

TEST_F(PosixSerialTest, PortNumberChoosesTheVariable) {
  unsetenv("QUABBLER_COM1");
  setenv("QUABBLER_COM2", caller.SlaveName().c_str(), 1);
  EXPECT_TRUE(device->Initialize(2));
  EXPECT_TRUE(device->TrySend('2'));
  EXPECT_EQ(caller.Read(1), "2");
  EXPECT_FALSE(device->Initialize(0));
  EXPECT_EQ(device->InputDescriptor(), -1);
  unsetenv("QUABBLER_COM2");
}

TEST_F(PosixSerialTest, ALineOpenedAndClosedBeforeStillHasItsCarrier) {
  // A board (or the end-to-end harness) may open the slave side itself and
  // close it again before the door starts.
  const int earlier = open(caller.SlaveName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(earlier, 0);
  close(earlier);
  Open();
  EXPECT_TRUE(device->Carrier());
  EXPECT_TRUE(device->TrySend('c'));
  EXPECT_EQ(caller.Read(1), "c");
  caller.Type("k");
  EXPECT_EQ(device->Receive(), 'k');
}

TEST_F(PosixSerialTest, WhatIsNotATerminalFailsToOpen) {
  char file[] = "/tmp/quabbler-serial-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const std::string& path : {std::string(file), std::string("/dev/null"), std::string("/tmp"),
                                 std::string("/nonexistent/ttyS0")}) {
    setenv("QUABBLER_COM1", path.c_str(), 1);
    EXPECT_FALSE(device->Initialize(1)) << path;
    EXPECT_EQ(device->InputDescriptor(), -1) << path;
    EXPECT_FALSE(device->Carrier()) << path;
  }
  unlink(file);
}

// The sysop reads which line failed and what the system said.
TEST_F(PosixSerialTest, AFailedOpenTellsTheLineAndTheSystemsError) {
  const struct {
    std::string line;
    std::string text;
  } cases[] = {
      {"/nonexistent/ttyS0", "QUABBLER_COM1=\"/nonexistent/ttyS0\" cannot be opened: No such file or directory"},
      {"/tmp", "QUABBLER_COM1=\"/tmp\" cannot be opened: Is a directory"},
      {"/dev/null", "QUABBLER_COM1=\"/dev/null\" cannot be opened: Inappropriate ioctl for device"},
  };
  for (const auto& c : cases) {
    setenv("QUABBLER_COM1", c.line.c_str(), 1);
    EXPECT_FALSE(device->Initialize(1)) << c.line;
    EXPECT_EQ(device->InitializeProblem(), c.text);
  }
  // A board's port where nobody listens: the connection's own error, not
  // the non-blocking connect's "in progress".
  const int unused = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  setenv("QUABBLER_COM1", refused.c_str(), 1);
  EXPECT_FALSE(device->Initialize(1));
  EXPECT_EQ(device->InitializeProblem(), "QUABBLER_COM1=\"" + refused + "\" cannot be opened: Connection refused");
  close(unused);
  setenv("QUABBLER_COM1", caller.SlaveName().c_str(), 1);
  Open();
  EXPECT_EQ(device->InitializeProblem(), "");
}

// A port without a line, or with one that cannot be understood or opened,
// says why and what to set: never the machine's own serial port by default.
TEST_F(PosixSerialTest, APortThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* setting;  // nullptr: QUABBLER_COM2 not set
    std::string problem;
  };
  const Case cases[] = {
      {nullptr,
       "COM2 has no line: QUABBLER_COM2 is not set. Set QUABBLER_COM2=stdio for a caller on the standard streams (a "
       "board's pseudo-terminal), socket:<fd> or tcp:<host>:<port> for a socket, or the device, "
       "QUABBLER_COM2=/dev/ttyS1 for a serial port"},
      {"", "COM2 has no line: QUABBLER_COM2 is not set. Set QUABBLER_COM2=stdio for a caller on the standard streams "
           "(a board's pseudo-terminal), socket:<fd> or tcp:<host>:<port> for a socket, or the device, "
           "QUABBLER_COM2=/dev/ttyS1 for a serial port"},
      {"socket:abc", "QUABBLER_COM2=\"socket:abc\" cannot be understood: a line is stdio, socket:<fd>, telnet:<fd>, "
                     "tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path"},
      {"tcp:localhost", "QUABBLER_COM2=\"tcp:localhost\" cannot be understood: a line is stdio, socket:<fd>, "
                        "telnet:<fd>, tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path"},
      {"/nonexistent/ttyS0", "QUABBLER_COM2=\"/nonexistent/ttyS0\" cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    if (c.setting == nullptr) {
      unsetenv("QUABBLER_COM2");
    } else {
      setenv("QUABBLER_COM2", c.setting, 1);
    }
    EXPECT_FALSE(device->Initialize(2)) << c.problem;
    EXPECT_EQ(device->InitializeProblem(), c.problem);
  }
  unsetenv("QUABBLER_COM2");
  Open();
  EXPECT_EQ(device->InitializeProblem(), "");
}

TEST_F(PosixSerialTest, CloseGivesTheLineBackAsItWasFound) {
  const termios before = caller.Settings();
  Open();
  EXPECT_EQ(caller.Settings().c_lflag & ICANON, 0u);
  device->Deinitialize();
  EXPECT_EQ(device->InputDescriptor(), -1);
  const termios after = caller.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(PosixSerialTest, EveryByteValuePassesUnchangedBothWays) {
  Open();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (unsigned char c : all) ASSERT_TRUE(device->TrySend(c));
  EXPECT_EQ(caller.Read(all.size()), all);

  caller.Type(all + all);
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  // Peeking any number of times neither eats nor repeats a byte, whatever
  // the mix of peeks and reads.
  std::string got;
  for (size_t i = 0; i < 2 * all.size(); ++i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); })) << i;
      ASSERT_TRUE(device->CharacterWaiting());
    }
    got.push_back(static_cast<char>(device->Receive()));
  }
  EXPECT_EQ(got, all + all);
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_TRUE(device->Carrier());
}

TEST_F(PosixSerialTest, FullDeviceKeepsTheOrderWhenTheReaderResumes) {
  Open();
  const std::string text = Pattern(200000);
  const size_t taken = FillDevice(text);
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, text.size()) << "the device never filled up";
  // Refused means refused: it stays refused while nobody reads.
  EXPECT_FALSE(device->TrySend(static_cast<uint8_t>(text[taken])));

  const size_t total = taken + 30000;
  auto reader = std::async(std::launch::async, [&] { return caller.Read(total); });
  for (size_t next = taken; next < total;) {
    if (device->TrySend(static_cast<uint8_t>(text[next])))
      ++next;
    else
      device->WaitUntilSent();
  }
  device->WaitUntilSent();
  ASSERT_EQ(reader.wait_for(kPatience), std::future_status::ready);
  const std::string got = reader.get();
  ASSERT_EQ(got.size(), total);
  EXPECT_TRUE(got == text.substr(0, total));
}

TEST_F(PosixSerialTest, WaitUntilSentWaitsForTheReader) {
  Open();
  const std::string text = Pattern(200000);
  const size_t taken = FillDevice(text);
  ASSERT_LT(taken, text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);

  EXPECT_EQ(caller.Read(taken), text.substr(0, taken));
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(device->TrySend('!'));
  EXPECT_EQ(caller.Read(1), "!");
}

TEST_F(PosixSerialTest, PurgeDiscardsWhatTheCallerTyped) {
  Open();
  caller.Type("junk");
  // Some of it taken in by the device, more still in the terminal.
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  caller.Type("more");
  ASSERT_TRUE(WaitFor([&] {
    int waiting = 0;
    return ioctl(device->InputDescriptor(), FIONREAD, &waiting) == 0 && waiting == 4;
  }));
  device->PurgeInput();
  EXPECT_FALSE(device->CharacterWaiting());
  caller.Type("k");
  EXPECT_EQ(device->Receive(), 'k');
  EXPECT_FALSE(device->CharacterWaiting());
}

TEST_F(PosixSerialTest, LoweringDtrIsHarmlessWithoutModemLines) {
  Open();
  device->LowerDtr();
  EXPECT_TRUE(device->Carrier());
  EXPECT_TRUE(device->TrySend('d'));
  EXPECT_EQ(caller.Read(1), "d");
}

TEST_F(PosixSerialTest, CarrierDropsWhenTheCallerCloses) {
  Open();
  EXPECT_TRUE(device->Carrier());
  caller.HangUp();
  EXPECT_FALSE(device->Carrier());
  EXPECT_FALSE(device->Carrier());  // and stays lost
  EXPECT_EQ(device->InputDescriptor(), -1);
  // Nothing waits or dies on a line that is gone.
  EXPECT_TRUE(device->TrySend('x'));
  device->WaitUntilSent();
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_EQ(device->Receive(), 0);
  device->PurgeInput();
  device->LowerDtr();
}

TEST_F(PosixSerialTest, AReadFindsTheHangUpBeforeTheCarrierIsAsked) {
  Open();
  caller.HangUp();
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_FALSE(device->Carrier());
}

TEST_F(PosixSerialTest, ReceiveEndsWhenTheCallerHangsUpWhileItWaits) {
  Open();
  auto receiving = std::async(std::launch::async, [&] { return device->Receive(); });
  EXPECT_EQ(receiving.wait_for(300ms), std::future_status::timeout);
  caller.HangUp();
  ASSERT_EQ(receiving.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(receiving.get(), 0);
  EXPECT_FALSE(device->Carrier());
}

TEST_F(PosixSerialTest, WaitUntilSentEndsWhenTheCallerHangsUpWhileItWaits) {
  Open();
  const std::string text = Pattern(200000);
  ASSERT_LT(FillDevice(text), text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  caller.HangUp();
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(device->Carrier());
  EXPECT_TRUE(device->TrySend('x'));
}

TEST_F(PosixSerialTest, ACallerWhoStopsReadingCountsAsGoneAfterTheStallLimit) {
  platform::SetLineStallLimitMs(600);
  Open();
  const std::string text = Pattern(200000);
  ASSERT_LT(FillDevice(text), text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  platform::SetLineStallLimitMs(platform::kDefaultLineStallMs);
  EXPECT_FALSE(device->Carrier());
}

TEST_F(PosixSerialTest, ASlowReaderIsNotAStall) {
  platform::SetLineStallLimitMs(3000);
  Open();
  const std::string text = Pattern(200000);
  const size_t taken = FillDevice(text);
  ASSERT_LT(taken, text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  // The caller reads a little at a time, each bite well within the limit.
  size_t read = 0;
  while (read < taken && waiting.wait_for(200ms) == std::future_status::timeout) {
    const size_t bite = std::min<size_t>(2048, taken - read);
    EXPECT_EQ(caller.Read(bite), text.substr(read, bite));
    read += bite;
  }
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  platform::SetLineStallLimitMs(platform::kDefaultLineStallMs);
  EXPECT_TRUE(device->Carrier());
}

}  // namespace
