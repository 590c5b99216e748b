#include "platform/posix_platform.h"

#include <poll.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

extern char** environ;

namespace platform {
namespace {

volatile std::sig_atomic_t breakRequested = 0;
PosixPlatform* current = nullptr;

void OnInterrupt(int) { breakRequested = 1; }

void SleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && !breakRequested) {
  }
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  current = this;
  console_ = MakeConsole(true);
  serial_ = MakeSerialDevice();
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  Install(this);
}

PosixPlatform::~PosixPlatform() {
  console_->Restore();
  current = nullptr;
}

ClockReading PosixPlatform::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  ClockReading r;
  r.year = static_cast<uint16_t>(local.tm_year + 1900);
  r.month = static_cast<uint8_t>(local.tm_mon + 1);
  r.day = static_cast<uint8_t>(local.tm_mday);
  r.weekday = static_cast<uint8_t>(local.tm_wday);
  r.hour = static_cast<uint8_t>(local.tm_hour);
  r.minute = static_cast<uint8_t>(local.tm_min);
  r.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  r.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return r;
}

void PosixPlatform::Present() {
  if (breakRequested) Break();
  console_->Present(screen_);
}

void PosixPlatform::Pause(uint32_t ms) {
  Present();
  SleepMs(ms);
  if (breakRequested) Break();
}

void PosixPlatform::IdleUntilInput(uint32_t ms) {
  Present();
  pollfd fds[2];
  nfds_t count = 0;
  if (console_->InputDescriptor() >= 0) fds[count++] = {console_->InputDescriptor(), POLLIN, 0};
  if (serial_->InputDescriptor() >= 0) fds[count++] = {serial_->InputDescriptor(), POLLIN, 0};
  if (count == 0) {
    SleepMs(ms);
  } else {
    poll(fds, count, static_cast<int>(ms));
  }
  if (breakRequested) Break();
}

bool PosixPlatform::KeyWaiting() {
  if (breakRequested) Break();
  return console_->KeyWaiting();
}

KeyStroke PosixPlatform::ReadKey() {
  Present();
  return console_->ReadKey();
}

void PosixPlatform::Beep() { console_->Beep(); }

void PosixPlatform::Tone(unsigned, uint32_t ms) {
  // The terminal cannot sound a frequency: a bell stands for the tone, and
  // the pause keeps its length.
  console_->Beep();
  SleepMs(ms);
}

std::optional<std::string> PosixPlatform::Environment(const std::string& name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    const auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    if (eq == name.size() && strncasecmp(pair.c_str(), name.c_str(), eq) == 0) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

void PosixPlatform::SetBreakHandler(std::function<void()> handler) { breakHandler_ = std::move(handler); }

void PosixPlatform::Break() {
  breakRequested = 0;
  if (breakHandler_) breakHandler_();
  Exit(255);
}

void PosixPlatform::Exit(int code) {
  console_->Present(screen_);
  console_->Restore();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace platform
