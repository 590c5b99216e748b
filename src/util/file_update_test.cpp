/*
 * Checks the helpers with which several processes share data files: the exclusive lock, the create
 * that keeps existing contents, append mode, the rename into place and the temporary names. The
 * rival for a lock is either a second open in this process or a forked child that reports through
 * a pipe. Waits run on the fixture's fake platform, whose sleeps can be real or only recorded,
 * while steady_clock measures the time that really passed.
 */
#include "util/file_update.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/fake_platform.h"
#include "util/test_directory.h"

namespace {

// The wait for a lock counts on the platform's clock and sleeps through it:
// the fake's sleeps are real too unless a test says otherwise.
class FileUpdate : public InTemporaryDirectory {
 protected:
  // New for each test, so its clock and its list of sleeps start afresh. The lock reaches it
  // through platform::Sys(), not through a parameter.
  platform::FakePlatform sys;
};

// Whether another open of `name` could take the lock now: flock locks
// belong to an open file, so a second open in this process competes too.
bool LockIsFree(const std::string& name) {
  // Opened without O_CREAT, so the look itself makes no lock file. A lock taken here goes again
  // when the OpenFile closes on return.
  const OpenFile file(::open(name.c_str(), O_RDONLY));
  // A file that cannot be opened counts as free, so a true answer alone does not show that the
  // lock file exists.
  return !file.IsOpen() || ::flock(file.Handle(), LOCK_EX | LOCK_NB) == 0;
}

long MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(FileUpdate, ALockIsMadeWhenMissingHeldAloneAndFreedOnRelease) {
  {
    ExclusiveFileLock lock("Data.Lck");
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(std::filesystem::exists("Data.Lck"));
    EXPECT_FALSE(LockIsFree("Data.Lck"));

    const auto start = std::chrono::steady_clock::now();
    ExclusiveFileLock second("Data.Lck", 60);
    EXPECT_FALSE(second.Held()) << "one holder at a time";
    EXPECT_GE(MsSince(start), 60) << "it tried for the whole wait";

    lock.Release();
    EXPECT_FALSE(lock.Held());
    // The lock object still lives here, so it was Release and not the destructor that freed the
    // lock.
    EXPECT_TRUE(LockIsFree("Data.Lck"));
    lock.Release();  // a second release does nothing
  }
  {
    // With a wait of 0 there is a single try, which succeeds only if the lock is already free.
    ExclusiveFileLock again("Data.Lck", 0);
    EXPECT_TRUE(again.Held());
  }
  EXPECT_TRUE(LockIsFree("Data.Lck")) << "the destructor lets go";
  EXPECT_EQ(ReadBytes("Data.Lck"), "") << "a lock file never holds data";
}

TEST_F(FileUpdate, ALockWaitsForAnotherProcessToLetGo) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  OpenFile readyIn(ends[0]), readyOut(ends[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    readyIn.Close();
    // Taken after the fork on purpose: a lock taken before it would belong to an open file that
    // both processes share, and they would not compete.
    ExclusiveFileLock held("Data.Lck", 0);
    const char byte = held.Held() ? 'y' : 'n';
    if (::write(readyOut.Handle(), &byte, 1) != 1) ::_exit(3);
    ::usleep(150 * 1000);
    ::_exit(0);  // the lock goes with the process
  }
  readyOut.Close();
  char byte = 0;
  ASSERT_EQ(::read(readyIn.Handle(), &byte, 1), 1);
  readyIn.Close();
  ASSERT_EQ(byte, 'y');

  // 10 ms is well inside the 150 ms for which the child keeps the lock, while the default wait of
  // 5000 ms on the next line outlasts it.
  EXPECT_FALSE(ExclusiveFileLock("Data.Lck", 10).Held()) << "the other process holds it";
  ExclusiveFileLock lock("Data.Lck");
  EXPECT_TRUE(lock.Held()) << "taken once the other process ended";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child exits with 3 if it could not report through the pipe.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The wait is the platform's: a lock held all along is given up once the
// platform's clock has run the whole wait, in sleeps of 2 ms, and a free one
// or no wait at all sleeps not once.
TEST_F(FileUpdate, AWaitForALockRunsOnThePlatformsClock) {
  sys.realSleeps = false;
  ExclusiveFileLock lock("Data.Lck");
  ASSERT_TRUE(lock.Held());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ExclusiveFileLock("Data.Lck", ExclusiveFileLock::kDefaultWaitMs).Held());
  EXPECT_EQ(sys.MonotonicMs(), ExclusiveFileLock::kDefaultWaitMs);
  // Each failed try sleeps 2 ms and the fake clock moves on by as much, so 5000 / 2 = 2500 sleeps
  // bring it exactly to the deadline, where the lock gives up.
  EXPECT_EQ(sys.sleeps, std::vector<uint32_t>(ExclusiveFileLock::kDefaultWaitMs / 2, 2u));
  EXPECT_LT(MsSince(start), ExclusiveFileLock::kDefaultWaitMs) << "no real sleep";
  EXPECT_FALSE(ExclusiveFileLock("Data.Lck", 0).Held());
  lock.Release();
  EXPECT_TRUE(ExclusiveFileLock("Data.Lck", 60).Held());
  // Still 2500: neither the try without a wait nor the one that found the lock free has slept.
  EXPECT_EQ(sys.sleeps.size(), static_cast<std::size_t>(ExclusiveFileLock::kDefaultWaitMs / 2));
  // Stands after the count because this wait sleeps once itself: the first try fails, 2 ms pass,
  // and the second try fails beyond the 1 ms deadline.
  EXPECT_EQ(EWOULDBLOCK, [] {
    ExclusiveFileLock holder("Data.Lck");
    return ExclusiveFileLock("Data.Lck", 1).Error();
  }());
}

TEST_F(FileUpdate, ALockFileOfAnotherCaseIsTheSameLock) {
  WriteBytes("DATA.LCK", "");
  ExclusiveFileLock lock("Data.Lck");
  ASSERT_TRUE(lock.Held());
  EXPECT_FALSE(LockIsFree("DATA.LCK"));
  // Two spellings would be two files and so two locks, and both holders would get in at once.
  EXPECT_FALSE(std::filesystem::exists(Directory() / "Data.Lck"));
}

TEST_F(FileUpdate, ALockThatCannotBeMadeIsNotHeld) {
  // A directory could be opened for reading, but the constructor falls back to that only after
  // EACCES or EROFS, and a directory opened for writing gives another error.
  std::filesystem::create_directory("Data.Lck");
  EXPECT_FALSE(ExclusiveFileLock("Data.Lck", 0).Held());
  EXPECT_FALSE(ExclusiveFileLock("missing/Data.Lck", 0).Held());
}

// A reader's lock leaves a missing lock file missing; a lock file this user
// may only read (made by another user) still locks.
TEST_F(FileUpdate, AReadersLockMakesNoLockFileAndAReadOnlyOneStillLocks) {
  {
    ExclusiveFileLock reader("Data.Lck", 0, ExclusiveFileLock::LockFile::Existing);
    EXPECT_FALSE(reader.Held());
    EXPECT_EQ(reader.Error(), ENOENT);
  }
  EXPECT_FALSE(std::filesystem::exists("Data.Lck"));
  WriteBytes("Data.Lck", "");
  std::filesystem::permissions("Data.Lck", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
  // Existing opens the file for reading straight away. MadeWhenMissing asks for write access first
  // and, when an ordinary user is refused, gets its lock through the second, read-only open.
  for (const auto kind : {ExclusiveFileLock::LockFile::Existing, ExclusiveFileLock::LockFile::MadeWhenMissing}) {
    ExclusiveFileLock lock("Data.Lck", 0, kind);
    EXPECT_TRUE(lock.Held()) << lock.Error();
    EXPECT_FALSE(ExclusiveFileLock("Data.Lck", 0).Held()) << "held alone";
  }
}

TEST_F(FileUpdate, CreateIfMissingNeverCutsAnExistingFile) {
  EXPECT_TRUE(CreateFileIfMissing("new.dat"));
  EXPECT_EQ(ReadBytes("new.dat"), "");

  WriteBytes("FULL.DAT", "records");
  EXPECT_TRUE(CreateFileIfMissing("full.dat"));
  EXPECT_EQ(ReadBytes("FULL.DAT"), "records");
  // Directory() makes the path absolute; the check looks for the exact spelling, which must not
  // have been created.
  EXPECT_FALSE(std::filesystem::exists(Directory() / "full.dat")) << "the existing spelling is used";

  std::filesystem::create_directory("dir.dat");
  EXPECT_FALSE(CreateFileIfMissing("dir.dat"));
  EXPECT_FALSE(CreateFileIfMissing("missing/new.dat"));
}

TEST_F(FileUpdate, AHandleInAppendModeWritesAtTheEndWhereverItStands) {
  WriteBytes("data.log", "one.");
  const OpenFile log(FileOpen("data.log", ModeReadWriteShared));
  ASSERT_TRUE(log.IsOpen());
  ASSERT_TRUE(FileSetAppendMode(log.Handle()));
  // Another node's entry lands while this handle stands at the start.
  const OpenFile other(FileOpen("data.log", ModeReadWriteShared));
  // The append flag belongs to the other open of this file, so this handle has to go to the end by
  // itself.
  FileSeek(other.Handle(), SeekFromEnd, 0);
  ASSERT_EQ(FileWrite(other.Handle(), "two.", 4), 4);
  FileSeek(log.Handle(), SeekFromStart, 0);
  // Without append mode the write would start at 0 and turn "one.two." into "three.o.".
  ASSERT_EQ(FileWrite(log.Handle(), "three.", 6), 6);
  EXPECT_EQ(ReadBytes("data.log"), "one.two.three.");
  EXPECT_FALSE(FileSetAppendMode(kNoHandle));
}

TEST_F(FileUpdate, ReplaceFilePutsTheNewVersionInPlaceWhole) {
  WriteBytes("table.tmp", "new version");
  EXPECT_TRUE(ReplaceFile("table.tmp", "Table.Dat"));
  EXPECT_EQ(ReadBytes("Table.Dat"), "new version");
  EXPECT_FALSE(std::filesystem::exists("table.tmp"));

  WriteBytes("TABLE.DAT", "old, longer version");
  // Only the upper-case spelling may be left, since an exact match would win over it and the case
  // rule would go untested.
  std::filesystem::remove(Directory() / "Table.Dat");
  WriteBytes("table.tmp", "newer");
  EXPECT_TRUE(ReplaceFile("TABLE.TMP", "Table.Dat"));
  EXPECT_EQ(ReadBytes("TABLE.DAT"), "newer") << "the existing spelling of both names is used";
  EXPECT_FALSE(std::filesystem::exists(Directory() / "Table.Dat"));
  EXPECT_FALSE(std::filesystem::exists("table.tmp"));

  EXPECT_FALSE(ReplaceFile("gone.tmp", "TABLE.DAT"));
  EXPECT_EQ(ReadBytes("TABLE.DAT"), "newer") << "a missing temporary leaves the target";
}

TEST_F(FileUpdate, ProcessTemporaryNamesStayBesideTheirFileAndDifferByProcess) {
  const std::string mine = ProcessTemporaryName("Scores.Ans");
  EXPECT_EQ(mine, "Scores.Ans." + std::to_string(::getpid()) + ".tmp");
  // A search backwards from position 0 can match only at the start, so this tests for a prefix:
  // the directory stays in the name.
  EXPECT_EQ(ProcessTemporaryName("boards/Scores.Ans").rfind("boards/Scores.Ans.", 0), 0u);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  OpenFile namesIn(ends[0]), namesOut(ends[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    namesIn.Close();
    // Made in the child, so that it carries the child's process id.
    const std::string theirs = ProcessTemporaryName("Scores.Ans");
    const bool written =
        ::write(namesOut.Handle(), theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
    ::_exit(written ? 0 : 3);
  }
  // Once this copy is closed, a child that fails before writing ends the read instead of leaving
  // the parent waiting.
  namesOut.Close();
  char buffer[256];
  const ssize_t got = ::read(namesIn.Handle(), buffer, sizeof buffer);
  namesIn.Close();
  ASSERT_GT(got, 0);
  // The two ids must differ, because the child is not collected until the waitpid below and its id
  // cannot be given out again before that.
  EXPECT_NE(std::string(buffer, static_cast<std::size_t>(got)), mine);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

}  // namespace
