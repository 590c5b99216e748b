// What every kind of caller's line does alike, run over each kind: a socket
// pair (the device gets one end as "socket:<fd>") and a pseudo-terminal pair
// (the device opens the slave side). What only one kind does is in
// posix_line_test.cpp (sockets) and posix_serial_test.cpp (terminals).
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/line_test_callers.h"
#include "platform/posix_line.h"
#include "platform/posix_platform.h"

namespace {

using namespace std::chrono_literals;
using line_test::AllBytes;
using line_test::kPatience;
using line_test::Pattern;
using line_test::ReceiveAll;
using line_test::SendUntilRefused;
using line_test::WaitFor;

// A socket pair: the test keeps the caller's end.
class SocketLine {
 public:
  // More than the kernel holds for a socket pair, so a fill always fills.
  static constexpr size_t kFill = 4000000;
  // A slow reader's bite. The kernel gives a socket's writer room back only
  // when a whole write has been read, and a write of the device may be tens
  // of kilobytes: smaller bites make no room for seconds.
  static constexpr size_t kBite = 16384;

  SocketLine() {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller_.Adopt(pair[0]);
    doorEnd_ = pair[1];
  }
  ~SocketLine() { close(doorEnd_); }

  std::string Setting() const { return "socket:" + std::to_string(doorEnd_); }
  void Send(const std::string& bytes) { caller_.Send(bytes); }
  std::string Read(size_t count, std::chrono::milliseconds quiet = 2000ms) { return caller_.Read(count, quiet); }
  void HangUp() { caller_.Close(); }

 private:
  line_test::Peer caller_;
  int doorEnd_ = -1;
};

// A pseudo-terminal pair: the test keeps the master side.
class TerminalLine {
 public:
  static constexpr size_t kFill = 200000;
  static constexpr size_t kBite = 2048;

  std::string Setting() const { return caller_.SlaveName(); }
  void Send(const std::string& bytes) { caller_.Type(bytes); }
  std::string Read(size_t count, std::chrono::milliseconds quiet = 2000ms) { return caller_.Read(count, quiet); }
  void HangUp() { caller_.HangUp(); }

 private:
  line_test::PtyCaller caller_;
};

template <typename Line>
class PosixLineContractTest : public ::testing::Test {
 protected:
  PosixLineContractTest() : device(platform::MakeSerialDevice()) {
    unsetenv("QUABBLER_CHARSET");
    platform::ResetLineEndRequest();
    setenv("QUABBLER_COM1", line.Setting().c_str(), 1);
  }
  ~PosixLineContractTest() override {
    device->Deinitialize();
    unsetenv("QUABBLER_COM1");
    platform::SetLineStallLimitMs(platform::kDefaultLineStallMs);
    platform::ResetLineEndRequest();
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
      taken = SendUntilRefused(*device, text, taken);
      if (round > 0 && taken == before) break;
      std::this_thread::sleep_for(50ms);
    }
    return taken;
  }

  Line line;
  std::unique_ptr<platform::PosixSerialDevice> device;
};

using LineKinds = ::testing::Types<SocketLine, TerminalLine>;

class LineKindNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, SocketLine> ? "Socket" : "Terminal";
  }
};

TYPED_TEST_SUITE(PosixLineContractTest, LineKinds, LineKindNames);

TYPED_TEST(PosixLineContractTest, EveryByteValuePassesUnchangedBothWays) {
  this->Open();
  auto& device = this->device;
  EXPECT_TRUE(device->Carrier());
  EXPECT_GE(device->InputDescriptor(), 0);
  device->SetRate(2400);  // changes no byte (and sets nothing on a socket)
  const std::string all = AllBytes();
  for (const char c : all) ASSERT_TRUE(device->TrySend(static_cast<uint8_t>(c)));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(this->line.Read(all.size()), all);

  const std::string typed = all + "\r\n\r" + std::string(1, '\0') + all;
  this->line.Send(typed);
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  // Peeking any number of times neither eats nor repeats a byte, whatever
  // the mix of peeks and reads.
  std::string got;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); })) << i;
      ASSERT_TRUE(device->CharacterWaiting());
    }
    got.push_back(static_cast<char>(device->Receive()));
  }
  EXPECT_EQ(got, typed);
  EXPECT_FALSE(device->CharacterWaiting());
  EXPECT_TRUE(device->Carrier());
}

TYPED_TEST(PosixLineContractTest, AFullLineRefusesAndKeepsTheOrderWhenTheReaderResumes) {
  this->Open();
  auto& device = this->device;
  const std::string text = Pattern(TypeParam::kFill);
  const size_t taken = this->FillDevice(text);
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, text.size()) << "the line never filled up";
  // Refused means refused: it stays refused while nobody reads.
  EXPECT_FALSE(device->TrySend(static_cast<uint8_t>(text[taken])));

  const size_t total = taken + 30000;
  auto reader = std::async(std::launch::async, [&] { return this->line.Read(total); });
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

TYPED_TEST(PosixLineContractTest, WaitUntilSentWaitsForTheReader) {
  this->Open();
  auto& device = this->device;
  const std::string text = Pattern(TypeParam::kFill);
  const size_t taken = this->FillDevice(text);
  ASSERT_LT(taken, text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);

  EXPECT_EQ(this->line.Read(taken), text.substr(0, taken));
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(device->TrySend('!'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(this->line.Read(1), "!");
}

TYPED_TEST(PosixLineContractTest, PurgeDiscardsWhatTheCallerTyped) {
  this->Open();
  auto& device = this->device;
  this->line.Send("junk");
  // Some of it taken in by the device, more still in the kernel.
  ASSERT_TRUE(WaitFor([&] { return device->CharacterWaiting(); }));
  this->line.Send("more");
  ASSERT_TRUE(WaitFor([&] {
    int waiting = 0;
    return ioctl(device->InputDescriptor(), FIONREAD, &waiting) == 0 && waiting == 4;
  }));
  device->PurgeInput();
  EXPECT_FALSE(device->CharacterWaiting());
  this->line.Send("k");
  EXPECT_EQ(ReceiveAll(*this->device, 1), "k");
  EXPECT_FALSE(device->CharacterWaiting());
}

TYPED_TEST(PosixLineContractTest, AFloodArrivesWholeAndInOrder) {
  this->Open();
  const std::string flood = Pattern(300000);
  auto sender = std::async(std::launch::async, [&] { this->line.Send(flood); });
  const std::string got = ReceiveAll(*this->device, flood.size());
  ASSERT_EQ(sender.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);
}

TYPED_TEST(PosixLineContractTest, TheCallerHangingUpIsALostCarrier) {
  this->Open();
  auto& device = this->device;
  EXPECT_TRUE(device->Carrier());
  this->line.HangUp();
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

TYPED_TEST(PosixLineContractTest, AReadFindsTheHangUpBeforeTheCarrierIsAsked) {
  this->Open();
  this->line.HangUp();
  EXPECT_FALSE(this->device->CharacterWaiting());
  EXPECT_FALSE(this->device->Carrier());
}

TYPED_TEST(PosixLineContractTest, ReceiveEndsWhenTheCallerHangsUpWhileItWaits) {
  this->Open();
  auto& device = this->device;
  auto receiving = std::async(std::launch::async, [&] { return device->Receive(); });
  EXPECT_EQ(receiving.wait_for(300ms), std::future_status::timeout);
  this->line.HangUp();
  ASSERT_EQ(receiving.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(receiving.get(), 0);
  EXPECT_FALSE(device->Carrier());
}

TYPED_TEST(PosixLineContractTest, WaitUntilSentEndsWhenTheCallerHangsUpWhileItWaits) {
  this->Open();
  auto& device = this->device;
  const std::string text = Pattern(TypeParam::kFill);
  ASSERT_LT(this->FillDevice(text), text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  this->line.HangUp();
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(device->Carrier());
  EXPECT_TRUE(device->TrySend('x'));
}

TYPED_TEST(PosixLineContractTest, ACallerWhoStopsReadingCountsAsGoneAfterTheStallLimit) {
  platform::SetLineStallLimitMs(600);
  this->Open();
  auto& device = this->device;
  const std::string text = Pattern(TypeParam::kFill);
  ASSERT_LT(this->FillDevice(text), text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(device->Carrier());
}

TYPED_TEST(PosixLineContractTest, ASlowReaderIsNotAStall) {
  platform::SetLineStallLimitMs(3000);
  this->Open();
  auto& device = this->device;
  const std::string text = Pattern(TypeParam::kFill);
  const size_t taken = this->FillDevice(text);
  ASSERT_LT(taken, text.size());
  auto waiting = std::async(std::launch::async, [&] { device->WaitUntilSent(); });
  // The caller reads a little at a time, each bite well within the limit.
  size_t read = 0;
  while (read < taken && waiting.wait_for(200ms) == std::future_status::timeout) {
    const size_t bite = std::min<size_t>(TypeParam::kBite, taken - read);
    EXPECT_EQ(this->line.Read(bite), text.substr(read, bite));
    read += bite;
  }
  EXPECT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(device->Carrier());
}

}  // namespace
