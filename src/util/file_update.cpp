#include "util/file_update.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(2);  // between two tries

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockName, int waitMs) {
  const std::string path = ResolveFileName(lockName);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    error_ = errno;
    if (error_ != EWOULDBLOCK && error_ != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  ::close(fd);
}

void ExclusiveFileLock::Release() {
  // Closing the lock file's only descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CreateFileIfMissing(const std::string& name) {
  // No O_TRUNC, unlike FileCreate: a process that finds no file must not
  // empty the one another process created and filled in the meantime.
  // Without waiting: a FIFO of that name must not hold up the door.
  const int fd = ::open(ResolveFileName(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReplaceFile(const std::string& temporary, const std::string& target) {
  return std::rename(ResolveFileName(temporary).c_str(), ResolveFileName(target).c_str()) == 0;
}

std::string ProcessTemporaryName(const std::string& name) {
  return name + "." + std::to_string(::getpid()) + ".tmp";
}
