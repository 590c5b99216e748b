#include "shell/shared_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr long kLockRetryNs = 2'000'000;  // 2 ms between two tries

long ElapsedMs(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1'000'000;
}

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockName) {
  const std::string path = ResolveFileName(lockName);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (ElapsedMs(start) >= kLockWaitMs) break;
    const timespec pause{0, kLockRetryNs};
    nanosleep(&pause, nullptr);
  }
  ::close(fd);
}

ExclusiveFileLock::~ExclusiveFileLock() {
  // Closing the lock file's only descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

bool CreateFileIfMissing(const std::string& name) {
  // No O_TRUNC, unlike FileCreate: a node that finds no file must not empty
  // the one another node created and filled in the meantime.
  const int fd = ::open(ResolveFileName(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReplaceFile(const std::string& temporary, const std::string& target) {
  return std::rename(ResolveFileName(temporary).c_str(), ResolveFileName(target).c_str()) == 0;
}
