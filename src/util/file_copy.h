// Copying a file to another name or into a directory.
#pragma once

#include <cstdint>
#include <string>

// Why the last CopyFile failed; empty after a success.
extern std::string CopyError;

// Copies `source` onto `target`, or into `target` when that is a directory.
// A copy that fails part-way leaves no target behind.
bool CopyFile(const std::string& source, const std::string& target);
bool DirExists(const std::string& path);

// Bytes free to the program on the filesystem that holds `directory`; -1 when
// that cannot be told.
int64_t FreeSpace(const std::string& directory);

// The free-space query CopyFile asks (FreeSpace unless a test stands in a
// full drive); nullptr restores FreeSpace.
using FreeSpaceQuery = int64_t (*)(const std::string& directory);
extern FreeSpaceQuery CopyFreeSpaceQuery;
