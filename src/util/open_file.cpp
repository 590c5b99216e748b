/*
 * Closes an owned descriptor, emptying the owner before the system call.
 */
#include "util/open_file.h"

#include <unistd.h>

bool OpenFile::Close() {
  if (handle_ == kNoHandle) return true;
  return ::close(Release()) == 0;
}
