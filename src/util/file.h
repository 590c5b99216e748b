// File handles with DOS open modes, and line reading.
//
// Handles are file descriptors; -1 stands for none. The DOS sharing modes are
// emulated with flock: deny-none opens take a shared lock, exclusive opens an
// exclusive one, never waiting, so an open that DOS would refuse fails.
// Names of existing files are matched without regard to case within their
// directory. Only regular files open: never a directory, a FIFO or a device. Nothing here prints, halts or keeps an error code.
#pragma once

#include <cstdint>
#include <string>

using FileHandle = int;
constexpr FileHandle kNoHandle = -1;

// The DOS open-mode byte: bits 0-2 access, bits 4-6 sharing.
enum OpenMode : uint8_t {
  ModeCompatibleRead = 0x00,     // the platform's default read-only open
  ModeCompatibleReadWrite = 0x02,// the platform's default open (record files)
  ModeReadShared = 0x40,
  ModeWriteShared = 0x41,
  ModeReadWriteShared = 0x42,
  ModeReadWriteExclusive = 0x12,
};

enum SeekMethod : uint8_t { SeekFromStart = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

// The name of the existing file or directory that matches `name` without
// regard to case, or `name` itself when none does.
std::string ResolveFileName(const std::string& name);

bool FileExists(const std::string& name);  // regular files only
// Why `name` is not a regular file ("no such file", "is a directory", "is
// not a regular file"), or nullptr when it is one.
const char* NotARegularFile(const std::string& name);
FileHandle FileCreate(const std::string& name);
FileHandle FileOpen(const std::string& name, uint8_t mode);
uint16_t FileRead(FileHandle handle, void* buffer, uint16_t count);
uint16_t FileWrite(FileHandle handle, const void* buffer, uint16_t count);
void FileSeek(FileHandle handle, uint8_t method, int32_t offset);
int32_t FilePosition(FileHandle handle);
int32_t FileLength(FileHandle handle);
bool FileAtEnd(FileHandle handle);
void FileClose(FileHandle handle);
// Cuts the file to `length` bytes: false when it cannot be cut.
bool FileTruncate(FileHandle handle, int32_t length);
void FileDelete(const std::string& name);
// Reads one line ended by CR LF (a lone CR or LF also ends it and costs the
// next byte); at most 255 characters are kept.
void FileReadLine(FileHandle handle, std::string& line);
