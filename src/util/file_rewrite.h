// Shared files that are rewritten whole (the top ten, the score bulletins):
// read in one piece, and replaced in one step by a finished new version.
// Unlike the handles of util/file.h, a failure here keeps the system's
// reason: a board whose table cannot be written must be able to read in
// its log which file was refused and why.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the system refused: "can't <Action> \"<File>\": <Reason>".
struct FileFailure {
  std::string Action;  // "read", "lock", "create", "write", "replace"
  std::string File;    // the path as the program named it
  std::string Reason;  // the system's text for the error (strerror)

  std::string Text() const;
  bool operator==(const FileFailure&) const = default;
};

// The failure of `action` on `file` for the error number `error`.
FileFailure FailureOf(const std::string& action, const std::string& file, int error);

// Where a write to `name` lands: the existing file of that name in any
// case, followed through symbolic links to the file they finally name
// (which need not exist yet). A sysop who links one table into several
// door directories keeps the link; the new version goes to its target.
std::string LinkTarget(const std::string& name);

// `leaf` in the directory of `path` ("" stands for the current one).
std::string BesideFile(const std::string& path, const std::string& leaf);

enum class WholeRead { Read, Missing, Failed };

// Reads `name` from its start, at most `limit` bytes, under a shared lock
// that never waits (as a deny-none open: an exclusive holder refuses it).
// Missing: no such file (`bytes` empty); Failed: `failure` says why. A file
// longer than `limit` is Failed too ("larger than ..."): never cut short.
WholeRead ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes, FileFailure& failure);

// The same for a file of a fixed length (the top ten's 690 bytes): its
// first `length` bytes, whatever stands after them.
WholeRead ReadFileStart(const std::string& name, std::size_t length, std::string& bytes, FileFailure& failure);

// Puts `bytes` in the place of the file that `name` leads to (LinkTarget),
// so that a reader sees the old version or the new one, never a part: the
// new version is written to `temporaryLeaf` beside that file, flushed to
// the disk, given the old file's permissions and renamed over it. A
// symbolic link thus stays a link. A file of the temporary's name that a
// crash left behind is removed first; anything else in its way (a
// directory) is a failure. Whatever fails, the old file stands as it was
// and no temporary is left; the result says which file and why.
std::optional<FileFailure> WriteWholeFile(const std::string& name, const std::string& temporaryLeaf,
                                          std::string_view bytes);

// Removes the temporaries of `name` (ProcessTemporaryName: name + ".<pid>
// .tmp", beside the file `name` leads to) whose process no longer runs:
// what a crash left behind. A running process's temporary is left alone.
void SweepStaleTemporaries(const std::string& name);
