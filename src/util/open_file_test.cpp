/*
 * Checks that OpenFile closes its handle when ownership ends and not before, and that a
 * directory's entries are listed. A close is mostly observed from outside: a second FileOpen on
 * the same file is refused while a conflicting handle is held and succeeds once it is gone. The
 * fixture gives each test its own current directory, so data.dat never carries over.
 */
#include "util/open_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/directory.h"
#include "util/test_directory.h"

namespace {

using OpenFileTest = InTemporaryDirectory;

TEST_F(OpenFileTest, AnOpenFileIsClosedOnEveryWayOut) {
  WriteBytes("data.dat", "x");
  try {
    OpenFile file(FileOpen("data.dat", ModeReadShared));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(FileOpen("data.dat", ModeReadWriteExclusive), kNoHandle) << "the shared open is still there";
    // Leaves the scope with the file still open, so only the destructor, run during unwinding, can
    // close it.
    throw 1;
  } catch (int) {
  }
  const FileHandle alone = FileOpen("data.dat", ModeReadWriteExclusive);
  EXPECT_NE(alone, kNoHandle) << "the handle was closed when the scope was left";
  FileClose(alone);

  OpenFile none(kNoHandle);
  EXPECT_FALSE(none.IsOpen());
  none.Close();
  OpenFile early(FileOpen("data.dat", ModeReadShared));
  early.Close();
  EXPECT_FALSE(early.IsOpen());
  EXPECT_EQ(early.Handle(), kNoHandle);
}

TEST_F(OpenFileTest, OwnershipMovesAndCanBeGivenUp) {
  WriteBytes("data.dat", "x");
  OpenFile first(FileOpen("data.dat", ModeReadWriteExclusive));
  const FileHandle handle = first.Handle();
  ASSERT_NE(handle, kNoHandle);

  OpenFile second(std::move(first));
  // Reading first after the move is well defined: the move constructor empties it through Release.
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Handle(), handle);
  OpenFile third;
  third = std::move(second);
  EXPECT_EQ(third.Handle(), handle);
  EXPECT_EQ(FileOpen("data.dat", ModeReadShared), kNoHandle) << "moving did not close it";

  // Assigning over an open owner closes what it held.
  third = OpenFile(kNoHandle);
  const FileHandle again = FileOpen("data.dat", ModeReadWriteExclusive);
  ASSERT_NE(again, kNoHandle);

  // The temporary owner dies at the end of this statement, but Release has already emptied it, so
  // its destructor closes nothing.
  const FileHandle given = OpenFile(again).Release();
  EXPECT_EQ(given, again);
  EXPECT_EQ(FileOpen("data.dat", ModeReadShared), kNoHandle) << "a released handle stays open";
  FileClose(given);
}

TEST_F(OpenFileTest, CloseReportsTheSystemsError) {
  OpenFile file(::open(".", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.IsOpen());
  ::close(file.Handle());  // closed behind the owner's back
  errno = 0;
  // The descriptor number is no longer open, so the system call fails with EBADF. An open placed
  // between the two closes could reuse the number and make this one succeed.
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Close()) << "closing what is not open is no error";
}

TEST_F(OpenFileTest, DirectoryEntriesAreVisitedOnceEach) {
  WriteBytes("One.Dat", "");
  WriteBytes("two.txt", "");
  std::vector<std::string> names;
  EXPECT_TRUE(ForEachDirectoryEntry("", [&](const char* name) { names.push_back(name); }));
  // The system lists entries in no fixed order; byte order puts the dots before capitals and
  // capitals before small letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "One.Dat", "two.txt"}));

  bool visited = false;
  EXPECT_FALSE(ForEachDirectoryEntry("missing/", [&](const char*) { visited = true; }));
  EXPECT_FALSE(visited);
}

}  // namespace
