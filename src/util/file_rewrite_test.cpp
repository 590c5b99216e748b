/*
 * Runs the whole-file reads and the replace-by-rename of file_rewrite.h, with its link following
 * and its sweep of leftovers, against real files, links and locks in a temporary directory. Cases
 * that write check the returned failure and often the full list of names left behind, because a
 * forgotten temporary is as much an error as wrong contents. Expected reasons are the C library's
 * English error texts, so they depend on its wording and locale. A last case asks a lock from
 * file_update.h for its error number.
 */
#include "util/file_rewrite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "util/file_update.h"
#include "util/test_directory.h"
#include "util/test_nodes.h"

// Failures print as the log shows them.
void PrintTo(const FileFailure& failure, std::ostream* out) { *out << failure.Text(); }

namespace {

namespace fs = std::filesystem;
using FileRewrite = InTemporaryDirectory;

// Only the files named are in the directory `path`: nothing left behind.
void ExpectOnly(const std::string& path, std::set<std::string> names) {
  // A set, because directory order is unspecified. Subdirectories count as names but are not
  // entered, and a missing name fails as well as an extra one.
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(path)) found.insert(entry.path().filename().string());
  EXPECT_EQ(found, names);
}

TEST_F(FileRewrite, ANewVersionReplacesTheOldWholeAndKeepsItsPermissions) {
  // Far longer than the new version, so any old remainder would show. The mode set next differs
  // from what a newly created file usually gets, so it can only come from the old one.
  WriteBytes("Table.Dat", std::string(5000, 'o'));
  ::chmod("Table.Dat", 0640);
  EXPECT_EQ(WriteWholeFile("Table.Dat", "Table.Tmp", "new"), std::nullopt);
  EXPECT_EQ(ReadBytes("Table.Dat"), "new");
  struct stat st;
  ASSERT_EQ(::stat("Table.Dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectOnly(".", {"Table.Dat"});

  // With no old file there are no permissions to carry over, and empty contents still have to
  // yield a file.
  EXPECT_EQ(WriteWholeFile("Fresh.Dat", "Fresh.Tmp", ""), std::nullopt) << "made when missing";
  EXPECT_TRUE(fs::is_regular_file("Fresh.Dat"));
  EXPECT_EQ(WriteWholeFile("TABLE.DAT", "Table.Tmp", "again"), std::nullopt);
  EXPECT_EQ(ReadBytes("Table.Dat"), "again") << "an existing file keeps the spelling of its name";
}

TEST_F(FileRewrite, ALinkStaysALinkAndTheNewVersionGoesToItsTarget) {
  fs::create_directories("shared/deeper");
  WriteBytes("shared/deeper/Real.Dat", "old");
  fs::create_symlink("deeper/Real.Dat", "shared/Middle.Dat");  // relative to its own directory
  fs::create_symlink("shared/Middle.Dat", "Table.Dat");
  // Traced in two hops: "Table.Dat" holds "shared/Middle.Dat"; that holds "deeper/Real.Dat", which
  // is put behind its own directory "shared/". Joined to the current directory instead, it would
  // name a file that does not exist.
  EXPECT_EQ(LinkTarget("Table.Dat"), "shared/deeper/Real.Dat");
  EXPECT_EQ(WriteWholeFile("Table.Dat", "Table.Tmp", "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink("Table.Dat"));
  EXPECT_TRUE(fs::is_symlink("shared/Middle.Dat"));
  EXPECT_EQ(ReadBytes("shared/deeper/Real.Dat"), "new");
  // The temporary was made here, beside the final target, and not beside the link: a rename works
  // only within one filesystem.
  ExpectOnly("shared/deeper", {"Real.Dat"});
  ExpectOnly(".", {"Table.Dat", "shared"});

  fs::remove("shared/deeper/Real.Dat");
  EXPECT_EQ(WriteWholeFile("Table.Dat", "Table.Tmp", "made"), std::nullopt) << "a dangling link";
  EXPECT_EQ(ReadBytes("shared/deeper/Real.Dat"), "made");
  // BesideFile follows no links itself; only through LinkTarget do door directories linked to one
  // table arrive at the same neighbouring name.
  EXPECT_EQ(BesideFile(LinkTarget("Table.Dat"), "Table.Lck"), "shared/deeper/Table.Lck");
  EXPECT_EQ(BesideFile("Table.Dat", "Table.Lck"), "Table.Lck");
}

TEST_F(FileRewrite, WhatStandsInTheWayIsNamedWithTheSystemsReason) {
  // `arrange` is a plain function pointer, so its lambdas capture nothing and work through the
  // current directory alone.
  struct Case {
    const char* what;
    void (*arrange)();
    FileFailure failure;
  };
  // The failure names the path that was refused, not the name passed in: in the last case the link
  // is followed first, so the temporary is looked for in "gone".
  const Case cases[] = {
      {"a directory in the temporary's place", [] { fs::create_directory("Table.Tmp"); },
       {"create", "Table.Tmp", "Is a directory"}},
      {"a directory in the file's place", [] { fs::create_directory("Table.Dat"); },
       {"replace", "Table.Dat", "Is a directory"}},
      {"a loop of links",
       [] {
         // LinkTarget gives up after 40 hops. An even number in a loop of two ends where it began,
         // which is why the failure names "Table.Dat"; an odd limit would name "Other.Dat".
         fs::create_symlink("Other.Dat", "Table.Dat");
         fs::create_symlink("Table.Dat", "Other.Dat");
       },
       {"replace", "Table.Dat", "Too many levels of symbolic links"}},
      {"a directory that is not there", [] { fs::create_symlink("gone/Table.Dat", "Table.Dat"); },
       {"create", "gone/Table.Tmp", "No such file or directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory. A link is removed as itself, never what it points
    // to.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    c.arrange();
    const std::optional<FileFailure> failure = WriteWholeFile("Table.Dat", "Table.Tmp", "new");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.failure);
    // Not a test for mere existence: in the first case a directory of that name is there and has
    // to stay.
    EXPECT_FALSE(fs::is_regular_file("Table.Tmp"));
  }
  EXPECT_EQ((FileFailure{"create", "A.Tmp", "Is a directory"}.Text()), "can't create \"A.Tmp\": Is a directory");
}

// A write the file system cannot take (a full disk, here the file size
// limit) leaves the old version and no temporary.
TEST_F(FileRewrite, AWriteCutShortLeavesTheOldVersion) {
  WriteBytes("Table.Dat", "old");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Left at its default, the signal would end the whole test program at the first write past the
  // limit.
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; a process without privileges could not raise the hard one
  // again. Of the 1000 bytes 100 are taken, and the next write fails.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept and judged after the limit is lifted, since the limit holds for the whole process,
  // including a report the test program may be writing to a file.
  const std::optional<FileFailure> failure = WriteWholeFile("Table.Dat", "Table.Tmp", std::string(1000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, (FileFailure{"write", "Table.Tmp", "File too large"}));
  EXPECT_EQ(ReadBytes("Table.Dat"), "old");
  ExpectOnly(".", {"Table.Dat"});
}

// What a crash left behind never blocks a later write, and is never
// followed: a link in the temporary's place is removed, not written through.
TEST_F(FileRewrite, ATemporaryLeftByACrashIsRemovedNotFollowed) {
  WriteBytes("Table.Tmp", "half a version");
  // The temporary is created with O_EXCL, so without the removal beforehand this leftover would
  // make every later write fail.
  EXPECT_EQ(WriteWholeFile("Table.Dat", "Table.Tmp", "one"), std::nullopt);
  EXPECT_EQ(ReadBytes("Table.Dat"), "one");
  WriteBytes("Victim.Dat", "keep me");
  // Opening this name for writing in the ordinary way would go through to Victim.Dat and destroy
  // it.
  fs::create_symlink("Victim.Dat", "Table.Tmp");
  EXPECT_EQ(WriteWholeFile("Table.Dat", "Table.Tmp", "two"), std::nullopt);
  EXPECT_EQ(ReadBytes("Table.Dat"), "two");
  EXPECT_EQ(ReadBytes("Victim.Dat"), "keep me");
  ExpectOnly(".", {"Table.Dat", "Victim.Dat"});
}

TEST_F(FileRewrite, TemporariesOfEndedProcessesAreSwept) {
  fs::create_directory("board");
  // The sweep takes the directory from the link's target but the prefix from the link's own name,
  // so it looks in "board" for "Scores.Ans.", not "Real.Ans.".
  fs::create_symlink("board/Real.Ans", "Scores.Ans");
  const std::string ended = std::to_string(EndedProcess());
  const std::string mine = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());  // running
  // Only the first may go. The next two belong to living processes, "x1" is not a number, and the
  // last two do not start with the prefix.
  for (const std::string& leaf : {"Scores.Ans." + ended + ".tmp", "Scores.Ans." + mine + ".tmp",
                                  "Scores.Ans." + parent + ".tmp", std::string("Scores.Ans.x1.tmp"), "Other.Ans." + ended + ".tmp",
                                  std::string("Real.Ans")}) {
    WriteBytes("board/" + leaf, "x");
  }
  WriteBytes("Scores.Ans." + ended + ".tmp", "x");  // not beside the target
  SweepStaleTemporaries("Scores.Ans");
  ExpectOnly("board", {"Real.Ans", "Scores.Ans." + mine + ".tmp", "Scores.Ans." + parent + ".tmp",
                       "Scores.Ans.x1.tmp", "Other.Ans." + ended + ".tmp"});
  EXPECT_TRUE(fs::exists("Scores.Ans." + ended + ".tmp"));
}

TEST_F(FileRewrite, AWholeReadSaysMissingReadOrWhy) {
  // Not empty beforehand, to show that a missing file clears what the caller had.
  std::string bytes = "stale";
  FileFailure failure;
  EXPECT_EQ(ReadWholeFile("Table.Dat", 10, bytes, failure), WholeRead::Missing);
  EXPECT_EQ(bytes, "");

  // 9003 bytes take three reads of the 4096-byte buffer: 4096, 4096 and 811.
  WriteBytes("Table.Dat", std::string(9000, 'a') + "end");
  EXPECT_EQ(ReadWholeFile("table.dat", 100000, bytes, failure), WholeRead::Read);
  EXPECT_EQ(bytes.size(), 9003u);
  // The reader asks for one byte more than the limit; here that read finds the end of the file, so
  // the contents are known to be whole. With 9002 the extra byte arrives and the file is refused.
  EXPECT_EQ(ReadWholeFile("Table.Dat", 9003, bytes, failure), WholeRead::Read) << "exactly the limit";
  EXPECT_EQ(bytes.size(), 9003u);
  // One byte more than the limit: refused, never a part passed as the whole.
  EXPECT_EQ(ReadWholeFile("Table.Dat", 9002, bytes, failure), WholeRead::Failed);
  EXPECT_EQ(failure, (FileFailure{"read", "Table.Dat", "larger than 9002 bytes, the most it may hold"}));
  EXPECT_EQ(bytes, "");
  // A file of a fixed length is read for its length, whatever follows.
  EXPECT_EQ(ReadFileStart("Table.Dat", 690, bytes, failure), WholeRead::Read);
  EXPECT_EQ(bytes, std::string(690, 'a'));

  // A separate open, so its lock conflicts with the reader's although both are in one process. The
  // reader does not wait, and reports the refusal at once.
  OpenFile holder(::open("Table.Dat", O_RDONLY));
  ASSERT_EQ(::flock(holder.Handle(), LOCK_EX), 0);
  EXPECT_EQ(ReadWholeFile("Table.Dat", 690, bytes, failure), WholeRead::Failed);
  holder.Close();
  EXPECT_EQ(failure, (FileFailure{"read", "Table.Dat", "Resource temporarily unavailable"}));
  EXPECT_EQ(bytes, "");

  fs::create_directory("Folder.Dat");
  // A directory can be opened for reading, so it is the check of the file type after the open that
  // refuses it.
  EXPECT_EQ(ReadWholeFile("Folder.Dat", 690, bytes, failure), WholeRead::Failed);
  EXPECT_EQ(failure, (FileFailure{"read", "Folder.Dat", "Is a directory"}));
}

TEST_F(FileRewrite, ALockThatCannotBeHadSaysWhy) {
  fs::create_directory("Table.Lck");
  ExclusiveFileLock lock("Table.Lck", 0);
  // The constructor does not report the refusal itself, so a caller has to ask Held() before
  // relying on the lock. Error() gives the system's number, which FailureOf can turn into text.
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(lock.Error(), EISDIR);
}

}  // namespace
