// How fast the door's send path takes characters, over the real serial
// device on a pseudo-terminal pair, and proof that it never holds the program
// up while the caller reads nothing.
//
//   bench_serial_send [characters for the streaming run, default 2000000]
//
// Runs:
//   1. stalled caller: the caller's side reads nothing; characters go to the
//      device until it is full, then into the send queue until that is full.
//      Every ComSendChar is timed; the slowest call is the figure that shows
//      whether the program was ever held up.
//   2. the queue full: a few more characters, for which the program waits
//      until the caller resumes reading a second later; the CPU time spent
//      while the caller was still stalled shows that the wait sleeps.
//   3. ComFlushOutput drains device and queue to the reading caller.
//   4. streaming: a caller that reads all the time, many characters through
//      ComSendChar (far more at once than the queue holds), then
//      ComFlushOutput.
// After each run every byte must have arrived, once and in order: a reading
// caller loses nothing.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "comm/serial.h"
#include "platform/posix_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Only the serial device is real; the rest stands still (the call's clock
// too, so no call watch ends a wait). Tones are counted, never sounded.
class BenchPlatform : public platform::Platform {
 public:
  BenchPlatform() : serial_(platform::MakeSerialDevice()) { platform::Install(this); }
  ~BenchPlatform() override { platform::Install(nullptr); }

  platform::ClockReading Now() override { return {}; }
  int64_t UtcSeconds() override { return 0; }
  int64_t MonotonicMs() override { return 0; }
  void Pause(uint32_t) override {}
  void Sleep(uint32_t) override {}
  void IdleUntilInput(uint32_t) override {}
  void IdleUntilLineInput(uint32_t) override {}
  // The wait of a full queue: a poll until the line takes more.
  void IdleUntilLineRoom(uint32_t ms) override {
    const int fd = serial_->OutputDescriptor();
    if (fd < 0) return;
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, static_cast<int>(ms));
    serial_->SendGathered();
  }
  bool KeyWaiting() override { return false; }
  platform::KeyStroke ReadKey() override { return {}; }
  platform::TextScreen& Screen() override { return screen_; }
  void Beep() override {}
  void Tone(unsigned, uint32_t) override { ++tones; }
  platform::SerialDevice& Serial() override { return *serial_; }
  std::vector<std::string> Arguments() override { return {}; }
  std::optional<std::string> Environment(const std::string&) override { return std::nullopt; }
  void SetBreakHandler(std::function<void()>) override {}
  [[noreturn]] void Exit(int code) override { std::exit(code); }

  int tones = 0;

 private:
  platform::TextScreen screen_;
  std::unique_ptr<platform::PosixSerialDevice> serial_;
};

// The caller's end of the pair; reads (on its own thread) when told to, and
// checks every byte against the pattern the door sends.
class Caller {
 public:
  Caller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::perror("pseudo-terminal");
      std::exit(1);
    }
    char name[128] = {};
    ptsname_r(master_, name, sizeof name);
    slaveName_ = name;
  }
  ~Caller() {
    Stop();
    close(master_);
  }

  const std::string& SlaveName() const { return slaveName_; }

  void Start() {
    reading_ = true;
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() {
    reading_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until `count` bytes in all have come, or nothing came for 5 s.
  bool WaitForTotal(uint64_t count) {
    auto last = Clock::now();
    uint64_t seen = received_;
    while (received_ < count) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (received_ != seen) {
        seen = received_;
        last = Clock::now();
      } else if (Clock::now() - last > std::chrono::seconds(5)) {
        return false;
      }
    }
    return true;
  }
  uint64_t Received() const { return received_; }
  uint64_t Mismatches() const { return mismatches_; }

 private:
  void Loop() {
    char buffer[65536];
    while (reading_) {
      pollfd line{master_, POLLIN, 0};
      if (poll(&line, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (static_cast<uint8_t>(buffer[i]) != PatternByte(received_)) ++mismatches_;
        ++received_;
      }
    }
  }

 public:
  static uint8_t PatternByte(uint64_t i) { return static_cast<uint8_t>(i * 7 + i / 251); }

 private:
  int master_ = -1;
  std::string slaveName_;
  std::thread thread_;
  std::atomic<bool> reading_{false};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> mismatches_{0};
};

int QueuedCount() { return (TxHead - TxTail + kTxQueueSize) % kTxQueueSize; }

}  // namespace

int main(int argc, char** argv) {
  const uint64_t streamCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
  Caller caller;
  setenv("QUABBLER_COM1", caller.SlaveName().c_str(), 1);
  BenchPlatform sys;
  ResetSerialState();
  ComPort = 1;
  if (!ComOpen(38400)) {
    std::fprintf(stderr, "cannot open %s\n", caller.SlaveName().c_str());
    return 1;
  }
  bool ok = true;

  // 1. Stalled caller: into the device, then into the queue.
  uint64_t sent = 0;
  Clock::duration slowest{}, intoDevice{}, intoQueue{};
  uint64_t deviceTook = 0;
  while (QueuedCount() < kTxQueueSize - 1) {
    const bool deviceStage = QueuedCount() == 0;
    const auto start = Clock::now();
    ComSendChar(Caller::PatternByte(sent));
    const auto took = Clock::now() - start;
    ++sent;
    slowest = std::max(slowest, took);
    if (deviceStage && QueuedCount() == 0) {
      intoDevice += took;
      ++deviceTook;
    } else {
      intoQueue += took;
    }
  }
  const uint64_t queueTook = sent - deviceTook;
  std::printf("stalled caller (reads nothing):\n");
  std::printf("  into the device: %8llu chars in %.4f s = %12.0f chars/s\n",
              static_cast<unsigned long long>(deviceTook), Seconds(intoDevice), deviceTook / Seconds(intoDevice));
  std::printf("  into the queue:  %8llu chars in %.4f s = %12.0f chars/s\n",
              static_cast<unsigned long long>(queueTook), Seconds(intoQueue), queueTook / Seconds(intoQueue));
  std::printf("  slowest single ComSendChar: %.1f us\n", Seconds(slowest) * 1e6);

  // 2. The queue full: the program waits for the caller, who reads again
  // after a second.
  const double cpuBefore = CpuSeconds();
  const auto waitStart = Clock::now();
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    caller.Start();
  });
  for (int i = 0; i < 100; ++i) ComSendChar(Caller::PatternByte(sent++));
  const auto waitTook = Clock::now() - waitStart;
  const double waitCpu = CpuSeconds() - cpuBefore;
  resume.join();
  std::printf("  100 more with the queue full, the caller reading again after 1 s: waited %.3f s, "
              "CPU used %.3f s (%.1f%% of one core), %d alarm tones\n",
              Seconds(waitTook), waitCpu, 100 * waitCpu / Seconds(waitTook), sys.tones);
  ok = ok && sys.tones == 0;

  // 3. Flush to the reading caller.
  const auto flushStart = Clock::now();
  ComFlushOutput();
  const auto flushTook = Clock::now() - flushStart;
  ok = ok && caller.WaitForTotal(sent) && QueuedCount() == 0;
  std::printf("flush to the reading caller:\n");
  std::printf("  returned after %.3f s, %llu of %llu bytes arrived, %llu out of order\n", Seconds(flushTook),
              static_cast<unsigned long long>(caller.Received()), static_cast<unsigned long long>(sent),
              static_cast<unsigned long long>(caller.Mismatches()));
  ok = ok && caller.Received() == sent && caller.Mismatches() == 0;

  // 4. Streaming to a caller who reads all the time.
  const uint64_t streamStart = sent;
  const int tonesBefore = sys.tones;
  const auto start = Clock::now();
  for (uint64_t i = 0; i < streamCount; ++i) ComSendChar(Caller::PatternByte(sent++));
  const auto sendTook = Clock::now() - start;
  ComFlushOutput();
  ok = caller.WaitForTotal(sent) && ok;
  const auto allTook = Clock::now() - start;
  std::printf("streaming to a reading caller:\n");
  std::printf("  ComSendChar: %llu chars in %.3f s = %.0f chars/s; to the caller incl. flush: %.0f chars/s\n",
              static_cast<unsigned long long>(sent - streamStart), Seconds(sendTook),
              (sent - streamStart) / Seconds(sendTook), (sent - streamStart) / Seconds(allTook));
  std::printf("  %llu of %llu bytes arrived, %llu out of order, %d alarm tones\n",
              static_cast<unsigned long long>(caller.Received()), static_cast<unsigned long long>(sent),
              static_cast<unsigned long long>(caller.Mismatches()), sys.tones - tonesBefore);
  ok = ok && caller.Received() == sent && caller.Mismatches() == 0 && sys.tones == tonesBefore;

  caller.Stop();
  ComClose();
  std::printf("%s\n", ok ? "all bytes arrived in order" : "FAILED: bytes lost, doubled or reordered");
  return ok ? 0 : 1;
}
