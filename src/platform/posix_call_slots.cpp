#include "platform/posix_call_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const char* const kSlotsLockName = "Calls.Lck";
constexpr std::size_t kAddressMax = 64;

// A descriptor closed on every way out.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

Fd OpenSlot(const std::string& name) {
  return Fd(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0660));
}

bool Lock(const Fd& file, int how) {
  int result;
  do {
    result = ::flock(file.Handle(), how);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::string Holder(const Fd& file) {
  char buffer[kAddressMax + 1];
  const ssize_t n = ::pread(file.Handle(), buffer, kAddressMax, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

CallSlot::~CallSlot() {
  if (held_ >= 0) ::close(held_);
}

int CallLimit(const char* variable, int fallback, int max) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > max) return fallback;
  return static_cast<int>(value);
}

bool CallSlot::Take(const std::string& address, bool fromBoard, std::string& problem) {
  const int inAll = CallLimit("QUABBLER_CALLS", kCallsInAllDefault, kCallsInAllMax);
  const int perSource = CallLimit("QUABBLER_CALLS_PER_SOURCE",
                                  fromBoard ? kBoardCallsPerSourceDefault : kCallsPerSourceDefault, kCallsInAllMax);
  const std::string source = address.substr(0, kAddressMax);
  Fd guard = OpenSlot(kSlotsLockName);
  if (!guard.IsOpen() || !Lock(guard, LOCK_EX)) {
    problem = std::string("can't lock \"") + kSlotsLockName + "\": " + std::strerror(errno);
    return false;
  }
  Fd free;
  int fromSource = 0;
  for (int slot = 0; slot < inAll; ++slot) {
    Fd file = OpenSlot("Call" + std::to_string(slot) + ".Lck");
    if (!file.IsOpen()) continue;
    if (Lock(file, LOCK_EX | LOCK_NB)) {
      if (!free.IsOpen()) free = std::move(file);  // the first free slot is ours if we may
      continue;
    }
    if (Holder(file) == source) ++fromSource;
  }
  if (fromSource >= perSource) {
    problem = "refused: " + std::to_string(fromSource) + " calls from " + source + " already";
    return false;
  }
  if (!free.IsOpen()) {
    problem = "refused: every one of the " + std::to_string(inAll) + " calls is taken";
    return false;
  }
  if (::ftruncate(free.Handle(), 0) != 0 || ::pwrite(free.Handle(), source.data(), source.size(), 0) < 0) {
    problem = std::string("can't write a call's slot: ") + std::strerror(errno);
    return false;
  }
  held_ = free.Release();
  others_ = fromSource;
  return true;
}

}  // namespace platform
