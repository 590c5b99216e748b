// The one owner of an open file: a handle from FileOpen or FileCreate, or a
// descriptor the system handed out directly (a lock file, a temporary). It
// is closed when the owner goes out of scope, on every way out, and only
// once: the owner can be moved, never copied.
#pragma once

#include <utility>

#include "util/file.h"

class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(FileHandle handle) : handle_(handle < 0 ? kNoHandle : handle) {}
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept : handle_(other.Release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }

  FileHandle Handle() const { return handle_; }
  bool IsOpen() const { return handle_ != kNoHandle; }

  // Closes it now; nothing happens when it is not open. False when the
  // system reported an error on closing (errno says which: a write the file
  // system had delayed can fail only here). The handle is gone either way:
  // a close is never retried, as the number may already be reused.
  bool Close();

  // Gives the handle up without closing it; the caller then owns it.
  FileHandle Release() { return std::exchange(handle_, kNoHandle); }

 private:
  FileHandle handle_ = kNoHandle;
};
