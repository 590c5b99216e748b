#include "util/file_copy.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "util/file.h"
#include "util/open_file.h"
#include "util/text.h"

std::string CopyError;
FreeSpaceQuery CopyFreeSpaceQuery = nullptr;

namespace {

// As many bytes as a single DOS read or write could move.
constexpr std::size_t kCopyBufferSize = 65520;

// The two handles of one copy, closed on every way out: source first (the
// members go in the reverse of their order here).
struct CopyHandles {
  OpenFile target;
  OpenFile source;
};

bool AllocCopyBuffer(std::vector<uint8_t>& buffer) {
  try {
    buffer.resize(kCopyBufferSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory a target lands in, as the room message names it.
std::string TargetDirectory(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  if (slash == 0) return "/";
  if (slash != std::string::npos) return target.substr(0, slash);
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return ".";
  return cwd.data();
}

// Two names that differ in writing but lead to one file ("./a", a case
// variant, a link) would otherwise get past the name test.
bool SameFile(FileHandle source, const std::string& target) {
  struct stat a, b;
  if (::fstat(source, &a) != 0 || ::stat(ResolveFileName(target).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Fills `buffer` as far as the file allows; -1 on a read error, which an
// ordinary end of the file (a short count) must not be mistaken for.
long ReadBlock(FileHandle handle, std::vector<uint8_t>& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(handle, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool CopyFileData(const CopyHandles& handles, std::vector<uint8_t>& buffer,
                  const std::string& source, const std::string& target) {
  long n;
  do {
    n = ReadBlock(handles.source.Handle(), buffer);
    if (n < 0) {
      CopyError = "Can't read input file: " + source;
      return false;
    }
    if (n > 0 && FileWrite(handles.target.Handle(), buffer.data(), static_cast<uint16_t>(n)) != n) {
      CopyError = "Can't write target file: " + target;
      return false;
    }
  } while (n == static_cast<long>(buffer.size()));

  // The modification time is the file's DOS date and time stamp.
  struct stat st;
  if (::fstat(handles.source.Handle(), &st) == 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(handles.target.Handle(), times);
  }
  return true;
}

}  // namespace

int64_t FreeSpace(const std::string& directory) {
  struct statvfs fs;
  if (::statvfs(directory.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

bool DirExists(const std::string& path) {
  std::string directory = path;
  if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) return false;
  struct stat st;
  return ::stat(ResolveFileName(directory).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CopyFile(const std::string& source, const std::string& target) {
  CopyError.clear();
  std::vector<uint8_t> buffer;
  if (!AllocCopyBuffer(buffer)) {
    CopyError = "Can't Allocate Memory for Copy Buffer!";
    return false;
  }

  CopyHandles handles;
  handles.source = OpenFile(FileOpen(source, ModeReadWriteExclusive));
  if (!handles.source.IsOpen()) {
    CopyError = "Can't Open Input File: " + source;
    return false;
  }

  std::string targetName = target;
  if (DirExists(targetName)) {
    if (!targetName.empty() && targetName.back() != '/') targetName += '/';
    targetName += LastComponent(source);
  }
  // The names are compared upper-cased, as the file names of the board are;
  // the files themselves keep the names as given.
  const std::string shownTarget = UpperCaseOf(targetName);
  if (UpperCaseOf(source) == shownTarget || SameFile(handles.source.Handle(), targetName)) {
    CopyError = "File cannot be copied onto itself!";
    return false;
  }

  // Deleted before the room test, so that the old target's space counts.
  FileDelete(targetName);
  struct stat st;
  const int64_t size = ::fstat(handles.source.Handle(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  const std::string directory = ResolveFileName(TargetDirectory(targetName));
  const FreeSpaceQuery query = CopyFreeSpaceQuery != nullptr ? CopyFreeSpaceQuery : FreeSpace;
  if (query(directory) < size) {
    CopyError = "Not enough room on target drive " + directory;
    return false;
  }

  handles.target = OpenFile(FileCreate(targetName));
  if (!handles.target.IsOpen()) {
    CopyError = "Can't create target file: " + shownTarget;
    return false;
  }
  if (!CopyFileData(handles, buffer, source, shownTarget)) {
    // No half-written file is left for the bulletins to be read from.
    handles.target.Close();
    FileDelete(targetName);
    return false;
  }
  return true;
}
