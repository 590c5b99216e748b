#include "platform/posix_call_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const char* const kSlotsName = "Calls.Lck";
const char* const kRefusalsName = "Refused.Dat";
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

// A slot's record in the file: the holder's address, NUL-padded.
constexpr off_t kRecordBytes = kAddressMax;

bool Lock(const Fd& file, int how) {
  int result;
  do {
    result = ::flock(file.Handle(), how);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

struct flock RangeOf(int slot, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = slot * kRecordBytes;
  range.l_len = kRecordBytes;
  return range;
}

// True when another call holds `slot` (an open file description's lock,
// which no other descriptor of this process can drop by closing).
bool SlotHeld(const Fd& file, int slot) {
  struct flock range = RangeOf(slot, F_WRLCK);
  return ::fcntl(file.Handle(), F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

std::string Holder(const Fd& file, int slot) {
  char buffer[kAddressMax];
  const ssize_t n = ::pread(file.Handle(), buffer, sizeof buffer, slot * kRecordBytes);
  if (n <= 0) return std::string();
  return std::string(buffer, ::strnlen(buffer, static_cast<std::size_t>(n)));
}

// A clock every process on the machine shares, that no change of the wall
// clock moves: the refusals' windows are kept across the door's processes.
int64_t SharedClockMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The wall clock's second of the day, for the log's text alone.
uint32_t WallSecondOfDay() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) % 86400u;
}

}  // namespace

RefusalNote NoteRefusedCall(const std::string& address) {
  const int64_t windowMs =
      int64_t{1000} * CallLimit("QUABBLER_REFUSAL_WINDOW", kRefusalWindowSecondsDefault, kRefusalWindowSecondsMax);
  // Not a FIFO's open that waits, nor a link that someone planted.
  Fd file(::open(kRefusalsName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0660));
  struct stat status {};
  if (!file.IsOpen() || ::fstat(file.Handle(), &status) != 0 || !S_ISREG(status.st_mode) || !Lock(file, LOCK_EX))
    return RefusalNote();
  // One byte more than a table: a longer file (only something else writes
  // one) reads as no table at all.
  std::string bytes(kRefusalTableBytes + 1, '\0');
  const ssize_t got = ::pread(file.Handle(), bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  RefusalTable table = DecodeRefusalTable(bytes);
  RefusalNote note = NoteRefusal(table, address, SharedClockMs(), WallSecondOfDay(), windowMs);
  const std::string written = EncodeRefusalTable(table);
  if (::pwrite(file.Handle(), written.data(), written.size(), 0) != static_cast<ssize_t>(written.size()) ||
      ::ftruncate(file.Handle(), static_cast<off_t>(written.size())) != 0) {
    // A table that could not be kept cannot have counted this one.
    note.logged = true;
  }
  return note;
}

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
  const std::string source = address.substr(0, kAddressMax - 1);
  refused_ = false;
  Fd file(::open(kSlotsName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0660));
  // The count and the take are one step: the whole file's flock, which
  // the slots' record locks do not touch.
  if (!file.IsOpen() || !Lock(file, LOCK_EX)) {
    problem = std::string("can't lock \"") + kSlotsName + "\": " + std::strerror(errno);
    return false;
  }
  int free = -1;
  int fromSource = 0;
  for (int slot = 0; slot < inAll; ++slot) {
    if (!SlotHeld(file, slot)) {
      if (free < 0) free = slot;
    } else if (Holder(file, slot) == source) {
      ++fromSource;
    }
  }
  if (fromSource >= perSource) {
    refused_ = true;
    problem = "refused: " + std::to_string(fromSource) + " calls from " + source + " already";
    return false;
  }
  if (free < 0) {
    refused_ = true;
    problem = "refused: every one of the " + std::to_string(inAll) + " calls is taken";
    return false;
  }
  struct flock range = RangeOf(free, F_WRLCK);
  std::string record = source;
  record.resize(kRecordBytes, '\0');
  if (::fcntl(file.Handle(), F_OFD_SETLK, &range) != 0 ||
      ::pwrite(file.Handle(), record.data(), record.size(), free * kRecordBytes) != kRecordBytes) {
    problem = std::string("can't take a call's slot in \"") + kSlotsName + "\": " + std::strerror(errno);
    return false;
  }
  (void)Lock(file, LOCK_UN);
  held_ = file.Release();
  others_ = fromSource;
  return true;
}

}  // namespace platform
