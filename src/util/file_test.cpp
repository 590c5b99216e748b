/*
 * Runs the file calls on real files in a temporary directory and checks both what they return and
 * what is left on disk. A test typically sets up bytes with WriteBytes, works on the file by name
 * or handle, and looks at the outcome with ReadBytes or std::filesystem, which do not go through
 * the handle under test. Relative names work because the temporary directory is the current one.
 * Sharing is tried between two opens in one process and again between two processes, where a
 * forked child holds the file and two pipes keep it in step with the parent.
 */
#include "util/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "util/open_file.h"
#include "util/test_directory.h"

namespace {

using FileHandles = InTemporaryDirectory;

// The end is tested before each read, so an empty file would give no lines while a lone CR LF
// gives one empty line. The loop ends only if every FileReadLine moves the handle forward.
std::vector<std::string> ReadAllLines(const std::string& name, bool& atEndAfterLast) {
  std::vector<std::string> lines;
  const FileHandle handle = FileOpen(name, ModeReadShared);
  // ASSERT_NE cannot stand here: it returns without a value, and this function returns the lines.
  EXPECT_NE(handle, kNoHandle);
  while (!FileAtEnd(handle)) {
    std::string line;
    FileReadLine(handle, line);
    lines.push_back(line);
  }
  // The loop has just seen the end, so this asks a second time and shows that the answer stays the
  // same.
  atEndAfterLast = FileAtEnd(handle);
  FileClose(handle);
  return lines;
}

TEST_F(FileHandles, ReadLineSplitsTheByteSequences) {
  // In the 300-byte case the first 255 bytes come back and the other 45 are read and dropped with
  // their CR LF. Otherwise they would turn up as a line of their own before "next".
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"AB\r\nCD\r\n", {"AB", "CD"}},
      {"AB\r\n\r\nCD", {"AB", "", "CD"}},
      {"AB\r\nCD", {"AB", "CD"}},              // last line without CR LF kept whole
      {"AB\rCD\r\n", {"AB", "D"}},             // a lone CR costs the next byte
      {"AB\nCD\r\n", {"AB", "D"}},             // so does a lone LF
      {"A\tB\x1A\x01\r\n", {"A\tB\x1A\x01"}},  // control bytes and Ctrl-Z are ordinary
      {std::string(300, 'x') + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    // The cases share one file name, so the new bytes must replace the old ones.
    WriteBytes("lines.txt", c.bytes);
    bool atEnd = false;
    EXPECT_EQ(ReadAllLines("lines.txt", atEnd), c.lines);
    EXPECT_TRUE(atEnd);
  }
}

TEST_F(FileHandles, ReadLineOnABadHandleReturnsAtOnce) {
  // Starts with text in it, so that the check below shows the string being emptied even when
  // nothing is read.
  std::string line = "old";
  FileReadLine(kNoHandle, line);
  EXPECT_EQ(line, "");
  WriteBytes("w.txt", "AB\r\n");
  // Four bytes stand unread in this file, so the read fails for want of read access and not
  // because the end is reached.
  const FileHandle handle = FileOpen("w.txt", ModeWriteShared);
  ASSERT_NE(handle, kNoHandle);
  FileReadLine(handle, line);  // nothing can be read: no endless loop
  EXPECT_EQ(line, "");
  FileClose(handle);
}

TEST_F(FileHandles, ExistsIsTrueForFilesOnly) {
  WriteBytes("Plain.Dat", "x");
  ::mkdir("SubDir", 0777);
  EXPECT_TRUE(FileExists("Plain.Dat"));
  EXPECT_TRUE(FileExists("plain.dat"));
  EXPECT_TRUE(FileExists("PLAIN.DAT"));
  EXPECT_FALSE(FileExists("SubDir"));
  EXPECT_FALSE(FileExists("Missing.Dat"));
  EXPECT_FALSE(FileExists(""));
  ::chmod("Plain.Dat", 0);
  // With mode 0 an open would fail for an ordinary user, so the answer must come from the file's
  // type and not from trying to open it.
  EXPECT_TRUE(FileExists("Plain.Dat"));  // attributes do not matter
  EXPECT_FALSE(FileExists("/dev/null"));
}

TEST_F(FileHandles, NamesMatchWithoutRegardToCase) {
  ::mkdir("Data", 0777);
  WriteBytes("Data/Quabbler.Lvs", "x");
  EXPECT_EQ(ResolveFileName("Data/Quabbler.Lvs"), "Data/Quabbler.Lvs");
  EXPECT_EQ(ResolveFileName("data/QUABBLER.LVS"), "Data/Quabbler.Lvs");
  EXPECT_EQ(ResolveFileName("DATA"), "Data");
  // When a part is not found, the whole name comes back as asked: "data" is not corrected here,
  // although "Data" exists.
  EXPECT_EQ(ResolveFileName("data/missing"), "data/missing");
  EXPECT_EQ(ResolveFileName(Directory().string() + "/DATA/quabbler.lvs"),
            Directory().string() + "/Data/Quabbler.Lvs");
  // An exact match wins over a case variant.
  WriteBytes("Data/QUABBLER.LVS", "y");
  // Both spellings now stand side by side, which needs a file system that tells case apart.
  EXPECT_EQ(ResolveFileName("Data/QUABBLER.LVS"), "Data/QUABBLER.LVS");
}

// Only regular files open, and a FIFO is refused at once rather than
// waiting for a writer; what a name is instead is said.
TEST_F(FileHandles, OnlyRegularFilesOpenAndTheOthersSayWhatTheyAre) {
  WriteBytes("Plain.Map", "x");
  ::mkdir("Folder.Map", 0777);
  // Opening a FIFO for reading without waiting succeeds even when it has no writer, so the refusal
  // has to come from its type, not from a failed open.
  ASSERT_EQ(::mkfifo("Pipe.Map", 0666), 0);
  const struct {
    const char* name;
    const char* notPlain;
  } cases[] = {
      {"plain.map", nullptr},
      {"FOLDER.MAP", "is a directory"},
      {"pipe.map", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
      {"Gone.Map", "no such file"},
  };
  for (const auto& c : cases) {
    const char* notPlain = NotARegularFile(c.name);
    // Compared as strings, since two char pointers would compare by address. Null stands for a
    // regular file and is replaced first, because a std::string cannot be built from it.
    EXPECT_EQ(notPlain == nullptr ? std::string("regular") : std::string(notPlain),
              c.notPlain == nullptr ? std::string("regular") : std::string(c.notPlain))
        << c.name;
    for (const uint8_t mode : {ModeReadShared, ModeReadWriteShared, ModeCompatibleRead}) {
      const FileHandle handle = FileOpen(c.name, mode);
      EXPECT_EQ(handle != kNoHandle, c.notPlain == nullptr) << c.name << " mode " << int{mode};
      // Also reached with kNoHandle for each refused name, which FileClose must accept.
      FileClose(handle);
    }
  }
  // A file that opens reads as usual: the open's no-wait flag is taken off.
  const FileHandle handle = FileOpen("Plain.Map", ModeReadShared);
  // A handle is the system's descriptor itself, so fcntl can ask for its flags directly.
  EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  FileClose(handle);
}

// A name of any length resolves without exhausting anything: a path of
// many thousands of components is taken as it stands.
TEST_F(FileHandles, AVeryLongNameResolvesToItself) {
  std::string deep;
  // Makes a name of 25000 * 2 + 8 = 50008 bytes, far beyond the 4096 that Linux takes as one path.
  // The resolver must neither fail on it nor use stack for each component.
  for (int i = 0; i < 25000; ++i) deep += "a/";
  deep += "Door.Sys";
  EXPECT_EQ(ResolveFileName(deep), deep);
  EXPECT_FALSE(FileExists(deep));
  EXPECT_EQ(FileOpen(deep, ModeReadShared), kNoHandle);
  // Nested directories in another case resolve one component at a time.
  ASSERT_EQ(::mkdir("One", 0777), 0);
  ASSERT_EQ(::mkdir("One/Two", 0777), 0);
  WriteBytes("One/Two/Door.Sys", "x");
  // The doubled slash comes back as one, since the name is put together again from its parts.
  EXPECT_EQ(ResolveFileName("ONE//two/DOOR.SYS"), "One/Two/Door.Sys");
  EXPECT_EQ(ResolveFileName("one/three/new.txt"), "one/three/new.txt");
  // ResolveFileName alone would leave this name as it is, because new.txt does not exist yet. The
  // create therefore has to find the directory's real spelling separately from the file's.
  FileClose(FileCreate("one/TWO/new.txt"));
  EXPECT_TRUE(std::filesystem::exists("One/Two/new.txt"));
  EXPECT_EQ(ResolveFileName(Directory().string() + "/ONE/TWO/door.sys"), Directory().string() + "/One/Two/Door.Sys");
}

TEST_F(FileHandles, CreateReusesACaseVariantAndCutsIt) {
  WriteBytes("TopTen.Scr", "old contents");
  const FileHandle handle = FileCreate("TOPTEN.SCR");
  ASSERT_NE(handle, kNoHandle);
  // The 12 old bytes are gone as soon as the create returns, before anything is written.
  EXPECT_EQ(FileLength(handle), 0);
  EXPECT_EQ(FileWrite(handle, "new", 3), 3);
  // Created handles read as well as write.
  FileSeek(handle, SeekFromStart, 0);
  char back[3];
  EXPECT_EQ(FileRead(handle, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "new");
  FileClose(handle);
  EXPECT_EQ(ReadBytes("TopTen.Scr"), "new");
  // The existing spelling was used, so no second file may appear under the name asked for.
  EXPECT_FALSE(std::filesystem::exists("TOPTEN.SCR"));
  // A new file in a directory written in another case lands in that directory.
  ::mkdir("Bulletins", 0777);
  const FileHandle fresh = FileCreate("BULLETINS/New.Txt");
  ASSERT_NE(fresh, kNoHandle);
  FileClose(fresh);
  EXPECT_TRUE(std::filesystem::exists("Bulletins/New.Txt"));
}

TEST_F(FileHandles, FailuresGiveTheFixedResults) {
  EXPECT_EQ(FileOpen("Missing.Dat", ModeReadShared), kNoHandle);
  ::mkdir("SubDir", 0777);
  EXPECT_EQ(FileOpen("SubDir", ModeReadShared), kNoHandle);
  EXPECT_EQ(FileCreate("SubDir"), kNoHandle);
  EXPECT_EQ(FileCreate("NoSuchDir/x"), kNoHandle);
  WriteBytes("f", "abc");
  // The access sits in the low bits of the mode and the sharing in bits 4 to 6, so these two modes
  // each spoil one part.
  EXPECT_EQ(FileOpen("f", 0x03), kNoHandle);  // no such access
  EXPECT_EQ(FileOpen("f", 0x70), kNoHandle);  // no such sharing
  char buffer[4];
  EXPECT_EQ(FileRead(kNoHandle, buffer, 4), 0);
  EXPECT_EQ(FileWrite(kNoHandle, "x", 1), 0);
  // Position and length answer -1 because 0 is a valid value for both, whereas a failed read or
  // write counts as 0 bytes.
  EXPECT_EQ(FilePosition(kNoHandle), -1);
  EXPECT_EQ(FileLength(kNoHandle), -1);
  FileSeek(kNoHandle, SeekFromStart, 0);
  FileClose(kNoHandle);
  FileDelete("Missing.Dat");  // harmless
  // A read-only handle does not write.
  const FileHandle reader = FileOpen("f", ModeReadShared);
  EXPECT_EQ(FileWrite(reader, "x", 1), 0);
  FileClose(reader);
  EXPECT_EQ(ReadBytes("f"), "abc");
}

TEST_F(FileHandles, ReadAtTheEndAndLengthKeepThePosition) {
  WriteBytes("empty", "");
  FileHandle handle = FileOpen("empty", ModeReadShared);
  EXPECT_TRUE(FileAtEnd(handle));
  FileClose(handle);

  WriteBytes("f", "0123456789");
  handle = FileOpen("f", ModeReadShared);
  char buffer[16];
  EXPECT_EQ(FileRead(handle, buffer, 4), 4);
  EXPECT_EQ(FileLength(handle), 10);
  // Neither the length nor the test for the end may move the handle. It still stands at 4, so the
  // next read asks for 16 bytes and gets the remaining 10 - 4 = 6.
  EXPECT_FALSE(FileAtEnd(handle));
  EXPECT_EQ(FilePosition(handle), 4);
  EXPECT_EQ(FileRead(handle, buffer, 16), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_TRUE(FileAtEnd(handle));
  EXPECT_EQ(FileRead(handle, buffer, 16), 0);
  FileClose(handle);
}

TEST_F(FileHandles, SeekBackRewritesARecordInPlace) {
  WriteBytes("users", "AAAABBBBCCCC");
  const FileHandle handle = FileOpen("users", ModeReadWriteShared);
  char record[4];
  FileRead(handle, record, 4);
  FileRead(handle, record, 4);
  // Two reads of 4 leave the handle at 8. Going back 4 puts it at the start of the second record,
  // and the write replaces BBBB without touching its neighbours.
  FileSeek(handle, SeekFromCurrent, -4);
  EXPECT_EQ(FilePosition(handle), 4);
  EXPECT_EQ(FileWrite(handle, "bbbb", 4), 4);
  FileSeek(handle, SeekFromEnd, -2);
  // Counted from the end: 12 - 2 = 10.
  EXPECT_EQ(FilePosition(handle), 10);
  FileClose(handle);
  EXPECT_EQ(ReadBytes("users"), "AAAAbbbbCCCC");
}

TEST_F(FileHandles, SharingModesBetweenTwoOpens) {
  WriteBytes("shared", "keep me");
  // Exclusive works in both directions: it keeps later opens out and is itself refused while any
  // other handle is open. Pairs without an exclusive side all succeed.
  const struct {
    uint8_t first;
    uint8_t second;
    bool secondOpens;
  } cases[] = {
      {ModeReadShared, ModeReadShared, true},
      {ModeReadShared, ModeWriteShared, true},
      {ModeReadWriteShared, ModeReadWriteShared, true},
      {ModeCompatibleRead, ModeReadShared, true},
      {ModeCompatibleReadWrite, ModeCompatibleRead, true},
      {ModeReadWriteExclusive, ModeReadShared, false},
      {ModeReadWriteExclusive, ModeCompatibleRead, false},
      {ModeReadShared, ModeReadWriteExclusive, false},
      {ModeCompatibleReadWrite, ModeReadWriteExclusive, false},
      {ModeReadWriteExclusive, ModeReadWriteExclusive, false},
  };
  for (const auto& c : cases) {
    const FileHandle first = FileOpen("shared", c.first);
    ASSERT_NE(first, kNoHandle);
    const FileHandle second = FileOpen("shared", c.second);
    EXPECT_EQ(second != kNoHandle, c.secondOpens) << int(c.first) << " then " << int(c.second);
    FileClose(second);
    FileClose(first);
  }
  // Once the holder closes, the file is free again.
  const FileHandle exclusive = FileOpen("shared", ModeReadWriteExclusive);
  ASSERT_NE(exclusive, kNoHandle);
  // The create and the delete must be refused before they change anything. A create that cut the
  // file first and then met the lock would leave it empty, which ReadBytes below would show.
  EXPECT_EQ(FileCreate("shared"), kNoHandle);
  FileDelete("shared");
  FileClose(exclusive);
  EXPECT_EQ(ReadBytes("shared"), "keep me");
  const FileHandle again = FileOpen("shared", ModeReadWriteExclusive);
  EXPECT_NE(again, kNoHandle);
  FileClose(again);
}

// A child process holds `name` open in `mode` until the parent lets it go.
class Holder {
 public:
  // Returns only after the child has tried its open, so holding() is settled from then on. If a
  // pipe or the fork fails, holding_ stays false and the test stops at its ASSERT_TRUE.
  Holder(const std::string& name, uint8_t mode) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    OpenFile readyIn(ends[0]), readyOut(ends[1]);
    if (::pipe(ends) != 0) return;
    OpenFile releaseIn(ends[0]), releaseOut(ends[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      readyIn.Close();
      // The child must drop its own copy of this write end. While it kept one, its read below
      // could never see the end of the pipe and it would wait for ever.
      releaseOut.Close();
      // Opened after the fork, so the handle belongs to the child alone and goes when the child
      // exits.
      const FileHandle handle = FileOpen(name, mode);
      const char ok = handle != kNoHandle ? 'y' : 'n';
      (void)!::write(readyOut.Handle(), &ok, 1);
      // No byte is ever sent: the read returns when the parent closes its end.
      char ignored;
      (void)!::read(releaseIn.Handle(), &ignored, 1);
      ::_exit(0);
    }
    // With the parent's copy closed, a child that dies before it answers ends the read below, and
    // ok stays 'n'.
    readyOut.Close();
    releaseIn.Close();
    char ok = 'n';
    (void)!::read(readyIn.Handle(), &ok, 1);
    holding_ = ok == 'y';
    // Kept in the member so that the pipe stays open, and the child waiting, until the destructor.
    release_ = std::move(releaseOut);
  }
  ~Holder() {
    if (pid_ <= 0) return;
    // Must come before waitpid, or parent and child would wait for each other. Once waitpid
    // returns, the child's handle is closed and the file is free.
    release_.Close();  // lets the child go
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  OpenFile release_;
  bool holding_ = false;
};

TEST_F(FileHandles, SharingModesBetweenTwoProcesses) {
  WriteBytes("QW_Scores.Ans", "being filled in");
  {
    // The block's end destroys the holder and waits for the child, so the next block starts with a
    // free file.
    Holder other("QW_Scores.Ans", ModeReadWriteExclusive);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(FileOpen("QW_Scores.Ans", ModeReadShared), kNoHandle);
    EXPECT_EQ(FileOpen("qw_scores.ans", ModeCompatibleRead), kNoHandle);
    EXPECT_EQ(FileCreate("QW_Scores.Ans"), kNoHandle);
    FileDelete("QW_Scores.Ans");
    EXPECT_EQ(ReadBytes("QW_Scores.Ans"), "being filled in");
  }
  {
    Holder other("QW_Scores.Ans", ModeReadWriteShared);
    ASSERT_TRUE(other.holding());
    const FileHandle reader = FileOpen("QW_Scores.Ans", ModeReadShared);
    EXPECT_NE(reader, kNoHandle);
    FileClose(reader);
    EXPECT_EQ(FileOpen("QW_Scores.Ans", ModeReadWriteExclusive), kNoHandle);
  }
  const FileHandle free = FileOpen("QW_Scores.Ans", ModeReadWriteExclusive);
  EXPECT_NE(free, kNoHandle);
  FileClose(free);
}

TEST_F(FileHandles, HandlesAreNotInherited) {
  WriteBytes("f", "x");
  const FileHandle handle = FileOpen("f", ModeReadShared);
  // The flag closes the handle when another program is started, so that program cannot keep the
  // file busy. A plain fork still copies it.
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  FileClose(handle);
  const FileHandle created = FileCreate("g");
  EXPECT_NE(::fcntl(created, F_GETFD) & FD_CLOEXEC, 0);
  FileClose(created);
}

TEST_F(FileHandles, DeleteRemovesFilesOnly) {
  WriteBytes("Old.Txt", "x");
  FileDelete("OLD.TXT");
  EXPECT_FALSE(std::filesystem::exists("Old.Txt"));
  ::mkdir("Dir", 0777);
  FileDelete("Dir");
  EXPECT_TRUE(std::filesystem::is_directory("Dir"));
}

}  // namespace

namespace {

TEST_F(FileHandles, TruncateCutsTheFileAndRefusesANegativeLength) {
  WriteBytes("cut.bin", "0123456789");
  const FileHandle handle = FileOpen("cut.bin", ModeReadWriteShared);
  ASSERT_NE(handle, kNoHandle);
  EXPECT_TRUE(FileTruncate(handle, 4));
  // Comes after the good cut, so the final "0123" also shows that the refused calls changed
  // nothing.
  EXPECT_FALSE(FileTruncate(handle, -1));
  EXPECT_FALSE(FileTruncate(kNoHandle, 0));
  FileClose(handle);
  EXPECT_EQ(ReadBytes("cut.bin"), "0123");
}

}  // namespace
