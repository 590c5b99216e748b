#include "util/file_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/file.h"
#include "util/open_file.h"
#include "util/test_directory.h"

namespace {

class FileCopy : public InTemporaryDirectory {
 protected:
  void TearDown() override {
    CopyFreeSpaceQuery = nullptr;
    InTemporaryDirectory::TearDown();
  }

  // The same size gives the same bytes, so a case can call this again instead of keeping a copy.
  // The generator's middle bits are taken because its lowest ones repeat after a few steps, which
  // could hide a block written twice or out of order.
  static std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return bytes;
  }

  static timespec ModificationTime(const std::string& name) {
    // Zeroed, so a file that is not there yields time 0 instead of leftover stack contents.
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_mtim;
  }
};

TEST_F(FileCopy, ReplacesTheTargetAndCarriesTheStamp) {
  WriteBytes("QW18.Ans", "template");
  // Noon UTC, far from the present, so a copy that merely kept its own creation time would fail.
  // UTIME_OMIT leaves the access time alone.
  const timespec stamp[2] = {{0, UTIME_OMIT}, {804859200, 0}};  // 1995-07-04
  ASSERT_EQ(::utimensat(AT_FDCWD, "QW18.Ans", stamp, 0), 0);
  // At 26 characters against the source's 8, an old tail would show if the target were overwritten
  // without being replaced.
  WriteBytes("QW_Scores.Ans", "a much longer old bulletin");

  EXPECT_TRUE(CopyFile("QW18.Ans", "QW_Scores.Ans"));
  EXPECT_EQ(CopyError, "");
  EXPECT_EQ(ReadBytes("QW_Scores.Ans"), "template");
  EXPECT_EQ(ModificationTime("QW_Scores.Ans").tv_sec, 804859200);
  EXPECT_EQ(ReadBytes("QW18.Ans"), "template");
  // The copy's name is the one given, not the upper-cased one compared.
  EXPECT_FALSE(std::filesystem::exists("QW_SCORES.ANS"));
}

TEST_F(FileCopy, CopiesEverySize) {
  // Must follow kCopyBufferSize, which is private to file_copy.cpp. The sizes sit around the block
  // edge: 65520 bytes fill one block, so the loop goes round again and reads 0; 65521 leaves a
  // second block of one byte; an empty source must still create a target.
  const std::size_t kBuffer = 65520;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBuffer - 1, kBuffer, kBuffer + 1,
                                 2 * kBuffer, 3 * kBuffer + 17}) {
    const std::string bytes = Pattern(size);
    WriteBytes("source.bin", bytes);
    EXPECT_TRUE(CopyFile("source.bin", "target.bin")) << size << ": " << CopyError;
    EXPECT_EQ(ReadBytes("target.bin"), bytes) << size;
  }
}

TEST_F(FileCopy, IntoADirectory) {
  ::mkdir("Bulletins", 0777);
  ::mkdir("src", 0777);
  WriteBytes("src/QW18.Txt", "text bulletin");
  for (const char* target : {"Bulletins", "Bulletins/", "BULLETINS"}) {
    // Removed each round, so that a copy left by the previous spelling cannot make this one pass.
    std::filesystem::remove("Bulletins/QW18.Txt");
    EXPECT_TRUE(CopyFile("src/QW18.Txt", target)) << target << ": " << CopyError;
    EXPECT_EQ(ReadBytes("Bulletins/QW18.Txt"), "text bulletin") << target;
  }
  const std::string absolute = Directory().string() + "/Bulletins";
  std::filesystem::remove("Bulletins/QW18.Txt");
  EXPECT_TRUE(CopyFile("src/QW18.Txt", absolute));
  EXPECT_EQ(ReadBytes("Bulletins/QW18.Txt"), "text bulletin");
}

TEST_F(FileCopy, RefusesToCopyOntoItself) {
  WriteBytes("a.txt", "precious");
  ::mkdir("Here", 0777);
  // The first two equal the source once upper-cased. The others differ as text, "." becoming
  // "./a.txt", and are caught only by comparing device and inode. Both tests come before the
  // target is deleted; otherwise the source itself would be lost.
  const std::string sameFile[] = {"A.TXT", "a.txt", "./a.txt", Directory().string() + "/a.txt", "."};
  for (const std::string& target : sameFile) {
    EXPECT_FALSE(CopyFile("a.txt", target)) << target;
    EXPECT_EQ(CopyError, "File cannot be copied onto itself!") << target;
    EXPECT_EQ(ReadBytes("a.txt"), "precious") << target;
  }
}

TEST_F(FileCopy, MissingSourceLeavesTheTarget) {
  WriteBytes("QW_Scores.Txt", "old");
  // The source is opened before the target is touched, so this failure costs nothing.
  EXPECT_FALSE(CopyFile("Missing.Txt", "QW_Scores.Txt"));
  EXPECT_EQ(CopyError, "Can't Open Input File: Missing.Txt");
  EXPECT_EQ(ReadBytes("QW_Scores.Txt"), "old");
  // The next call starts afresh.
  WriteBytes("QW18.Txt", "new");
  EXPECT_TRUE(CopyFile("QW18.Txt", "QW_Scores.Txt"));
  EXPECT_EQ(CopyError, "");
}

TEST_F(FileCopy, NotEnoughRoomNamesTheTargetDirectory) {
  WriteBytes("QW18.Ans", Pattern(1000));
  WriteBytes("QW_Scores.Ans", "old");
  ::mkdir("Sub", 0777);
  // One byte short of the 1000 needed. Only a lambda without captures converts to the plain
  // function pointer the hook takes.
  CopyFreeSpaceQuery = [](const std::string&) -> int64_t { return 999; };
  EXPECT_FALSE(CopyFile("QW18.Ans", "QW_Scores.Ans"));
  EXPECT_EQ(CopyError, "Not enough room on target drive " + std::filesystem::current_path().string());
  // The old target was deleted first so that its room would count.
  EXPECT_FALSE(std::filesystem::exists("QW_Scores.Ans"));
  EXPECT_FALSE(CopyFile("QW18.Ans", "Sub/x.Ans"));
  EXPECT_EQ(CopyError, "Not enough room on target drive Sub");
  EXPECT_FALSE(CopyFile("QW18.Ans", "/x.Ans"));
  EXPECT_EQ(CopyError, "Not enough room on target drive /");

  // Exactly the source's size is enough: the copy is refused only when the room is less.
  CopyFreeSpaceQuery = [](const std::string&) -> int64_t { return 1000; };
  EXPECT_TRUE(CopyFile("QW18.Ans", "Sub/x.Ans")) << CopyError;
  // A directory that does not exist has no room to tell.
  CopyFreeSpaceQuery = nullptr;
  // FreeSpace gives -1 here, which is below any size, so even an empty source would be refused.
  EXPECT_FALSE(CopyFile("QW18.Ans", "NoDir/x.Ans"));
  EXPECT_EQ(CopyError, "Not enough room on target drive NoDir");
}

TEST_F(FileCopy, TargetThatCannotBeCreated) {
  WriteBytes("QW18.Ans", "x");
  ::mkdir("Out", 0777);
  ::mkdir("Out/QW18.Ans", 0777);
  // The source's name is added once, giving "Out/QW18.Ans"; that this is a directory too does not
  // make the copy descend further.
  EXPECT_FALSE(CopyFile("QW18.Ans", "Out"));
  EXPECT_EQ(CopyError, "Can't create target file: OUT/QW18.ANS");
}

TEST_F(FileCopy, WriteErrorOnAFullDevice) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  WriteBytes("QW18.Ans", Pattern(70000));
  EXPECT_FALSE(CopyFile("QW18.Ans", "/dev/full"));
  EXPECT_EQ(CopyError, "Can't write target file: /DEV/FULL");
  EXPECT_EQ(ReadBytes("QW18.Ans"), Pattern(70000));
  struct stat st {};
  EXPECT_EQ(::stat("/dev/full", &st), 0);  // a device is never deleted
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The file size limit stands for a disk that fills up in the middle of the
// copy: the second block is written only in part. Run in a child, so that the
// limit does not reach the rest of the tests.
TEST_F(FileCopy, DiskFullMidwayLeavesNoPartialTarget) {
  WriteBytes("QW18.Ans", Pattern(200000));
  WriteBytes("QW_Scores.Ans", "old");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Owned from here on, so a failed fork, which returns from the test at once, still closes both
  // ends.
  OpenFile reportIn(ends[0]), reportOut(ends[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    reportIn.Close();
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns to the caller instead of killing the
    // child. The first block of 65520 bytes fits; of the second only 34480 do, and the short count
    // makes the copy fail.
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool copied = CopyFile("QW18.Ans", "QW_Scores.Ans");
    // A failed EXPECT in the child would be lost with it, so the outcome travels through the pipe.
    // Leaving by _exit skips the fixture's clean-up, which would otherwise run on the directory
    // the parent still needs.
    const std::string message = (copied ? "copied " : "failed ") + CopyError;
    (void)!::write(reportOut.Handle(), message.data(), message.size());
    ::_exit(0);
  }
  // While the parent holds a writing end, the read loop below never sees the end of the pipe and
  // would hang.
  reportOut.Close();
  std::string message;
  char chunk[256];
  for (ssize_t n; (n = ::read(reportIn.Handle(), chunk, sizeof chunk)) > 0;) message.append(chunk, n);
  reportIn.Close();
  int status;
  ::waitpid(child, &status, 0);
  // A child that died early would have sent nothing, so this comparison catches that too; the exit
  // status need not be looked at.
  EXPECT_EQ(message, "failed Can't write target file: QW_SCORES.ANS");
  EXPECT_FALSE(std::filesystem::exists("QW_Scores.Ans"));
  EXPECT_EQ(ReadBytes("QW18.Ans").size(), 200000u);
}

// Reading a process's own memory from address 0 fails with an I/O error,
// which must not pass for the end of the file.
TEST_F(FileCopy, ReadErrorLeavesNoTarget) {
  const FileHandle probe = FileOpen("/proc/self/mem", ModeReadWriteExclusive);
  if (probe == kNoHandle) GTEST_SKIP() << "no readable /proc/self/mem";
  // The probe's exclusive lock would make CopyFile's own open of the source fail.
  FileClose(probe);
  // The file reports a size of 0 and so passes the room test; the target already exists, empty,
  // when the first read fails, and has to be deleted again.
  EXPECT_FALSE(CopyFile("/proc/self/mem", "memory.bin"));
  EXPECT_EQ(CopyError, "Can't read input file: /proc/self/mem");
  EXPECT_FALSE(std::filesystem::exists("memory.bin"));
}

TEST_F(FileCopy, FilesHeldByAnotherOpener) {
  WriteBytes("QW18.Ans", "template");
  WriteBytes("QW_Scores.Ans", "being read");
  // The source is opened exclusively, so a reader elsewhere stops the copy.
  FileHandle held = FileOpen("QW18.Ans", ModeReadShared);
  // flock ties a lock to the open, not to the process, so a second open within this test is
  // refused just as one from another node would be.
  EXPECT_FALSE(CopyFile("QW18.Ans", "QW_Scores.Ans"));
  EXPECT_EQ(CopyError, "Can't Open Input File: QW18.Ans");
  FileClose(held);
  // A target that another node fills in is neither deleted nor cut.
  held = FileOpen("QW_Scores.Ans", ModeReadWriteExclusive);
  EXPECT_FALSE(CopyFile("QW18.Ans", "QW_Scores.Ans"));
  EXPECT_EQ(CopyError, "Can't create target file: QW_SCORES.ANS");
  EXPECT_EQ(ReadBytes("QW_Scores.Ans"), "being read");
  FileClose(held);
  EXPECT_TRUE(CopyFile("QW18.Ans", "QW_Scores.Ans"));
}

TEST_F(FileCopy, DirExistsWithoutChangingDirectory) {
  ::mkdir("Sub", 0777);
  WriteBytes("file", "x");
  const auto before = std::filesystem::current_path();
  // The trailing slash is cut before the lookup except from "/" itself, which would become empty,
  // and an empty name is refused.
  EXPECT_TRUE(DirExists("Sub"));
  EXPECT_TRUE(DirExists("Sub/"));
  EXPECT_TRUE(DirExists("sub"));
  EXPECT_TRUE(DirExists("/"));
  EXPECT_TRUE(DirExists("."));
  EXPECT_FALSE(DirExists(""));
  EXPECT_FALSE(DirExists("file"));
  EXPECT_FALSE(DirExists("Missing"));
  // Checking by changing into the directory would shift every relative name used afterwards.
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(FileCopy, FreeSpaceAsksTheFilesystem) {
  EXPECT_GT(FreeSpace("."), 0);
  // A value of its own, so that "cannot be told" differs from a full disk's 0.
  EXPECT_EQ(FreeSpace("NoSuchDirectory"), -1);
}

}  // namespace
