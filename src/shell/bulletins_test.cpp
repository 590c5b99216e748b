/*
 * Checks the bulletin rebuild end to end on real files in the current directory. A test writes its
 * templates, and sometimes a score table, runs GenerateBulletins or BuildBulletins, then compares
 * the bulletins' bytes with lines that Line formats on its own, without the production formatter.
 * Tests that write no table rely on ten places with score 0 and an empty name. ExpectNoTemporaries
 * comes after the rebuild, as it judges what that left behind.
 */
#include "shell/bulletins.h"

#include <sys/wait.h>
#include <unistd.h>

#include "shell/shell_test_fixture.h"
#include "shell/top_ten.h"

namespace {

class BulletinsTest : public ShellTest {
 protected:
  static void WriteTable(const TopTenTable& table) {
    const auto bytes = EncodeTopTen(table);
    WriteBytes(kTopTenName, std::string(bytes.begin(), bytes.end()));
  }

  // Only the bulletins and the files the test made are left: no temporary.
  static void ExpectNoTemporaries() {
    // The iterator does not go into subdirectories, so a test that publishes into another
    // directory has to look there itself.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
};

// The width is fixed: 2 for the place, 1, 11 for the score, 1, 64 for the name and 2 for CR LF
// make 81 bytes. Eleven columns just hold the lowest int32_t, -2147483648. A place over two digits
// or a name over 64 bytes would wrap the unsigned subtraction and make std::string throw.
std::string Line(int place, int32_t score, const std::string& name) {
  std::string place2 = std::to_string(place);
  std::string score11 = std::to_string(score);
  return std::string(2 - place2.size(), ' ') + place2 + " " + std::string(11 - score11.size(), ' ') + score11 + " " +
         name + std::string(64 - name.size(), ' ') + "\r\n";
}

TEST_F(BulletinsTest, EmptyTemplatesGiveTenLinesOf79CharactersAndTheirColours) {
  TopTenTable table;
  table[0] = {"Ann", 5000};
  table[1] = {std::string(64, 'W'), 40};
  WriteTable(table);
  WriteBytes("QW18.Ans", "");
  WriteBytes("QW18.Txt", "");
  GenerateBulletins();

  std::string text;
  std::string ansi = "\x1b[0;1m";
  for (int place = 1; place <= 10; ++place) {
    const std::string line = Line(place, table[place - 1].Score, table[place - 1].Name);
    ASSERT_EQ(line.size(), 81u);
    text += line;
    ansi += (place % 2 ? "\x1b[41m" : "\x1b[42m") + line;
  }
  EXPECT_EQ(ReadBytes("QW_Scores.Txt"), text);
  EXPECT_EQ(ReadBytes("QW_Scores.Ans"), ansi);
  // Lines have equal length, so place n starts at 81 * (n - 1): place 3 at byte 162, place 10 at
  // byte 729.
  EXPECT_EQ(text.substr(81 * 2, 81), " 3           0 " + std::string(64, ' ') + "\r\n");
  EXPECT_EQ(text.substr(81 * 9, 2), "10");
  EXPECT_EQ(Sent(), "Generating Scores Bulletins...\r\n");
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, TheTableFollowsTheTemplateAndReplacesTheOldBulletin) {
  WriteBytes("QW18.Ans", "\x1b[2JHeader\r\n");
  WriteBytes("QW18.Txt", "Top Ten\r\n");
  WriteBytes("QW_Scores.Txt", std::string(5000, 'o'));  // an old, longer bulletin
  GenerateBulletins();
  const std::string text = ReadBytes("QW_Scores.Txt");
  // 9 template bytes and ten lines of 81 give 819; a rebuild that wrote over the old 5000 bytes
  // without shortening the file would fail here.
  ASSERT_EQ(text.size(), 9u + 810u);
  EXPECT_EQ(text.substr(0, 9 + 81), "Top Ten\r\n" + Line(1, 0, ""));
  EXPECT_TRUE(ReadBytes("QW_Scores.Ans").starts_with("\x1b[2JHeader\r\n\x1b[0;1m\x1b[41m 1 "));
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, WithoutTheAnsiTemplateNeitherBulletinIsTouched) {
  WriteBytes("QW18.Txt", "T");
  WriteBytes("QW_Scores.Ans", "old ansi");
  WriteBytes("QW_Scores.Txt", "old text");
  GenerateBulletins();
  EXPECT_EQ(ReadBytes("QW_Scores.Ans"), "old ansi");
  EXPECT_EQ(ReadBytes("QW_Scores.Txt"), "old text");
  EXPECT_EQ(Sent(), "Generating Scores Bulletins...\r\n");
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, WithoutTheTextTemplateTheAnsiBulletinIsAPlainCopy) {
  WriteBytes("QW18.Ans", "ANSI TEMPLATE");
  WriteBytes("QW_Scores.Txt", "old text");
  GenerateBulletins();
  EXPECT_EQ(ReadBytes("QW_Scores.Ans"), "ANSI TEMPLATE");
  EXPECT_EQ(ReadBytes("QW_Scores.Txt"), "old text");
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, AShortTableFileGivesEmptyEntriesForTheMissingBytes) {
  TopTenTable table;
  table[0] = {"Ann", 12};
  table[1] = {"Bob", 11};
  const auto bytes = EncodeTopTen(table);
  WriteBytes(kTopTenName, std::string(bytes.begin(), bytes.begin() + 100));  // place 2 cut short
  WriteBytes("QW18.Ans", "");
  WriteBytes("QW18.Txt", "");
  GenerateBulletins();
  const std::string text = ReadBytes("QW_Scores.Txt");
  ASSERT_EQ(text.size(), 810u);
  // Ann's score survives because a table cut short still counts as read; any other result would
  // make BuildBulletins start from an empty table.
  EXPECT_EQ(text.substr(0, 81), Line(1, 12, "Ann"));
  // Place 2 keeps its name, which the file still holds; its score is gone.
  EXPECT_EQ(text.substr(81, 81), Line(2, 0, "Bob"));
  for (int place = 3; place <= 10; ++place) EXPECT_EQ(text.substr(81 * (place - 1), 81), Line(place, 0, "")) << place;
}

TEST_F(BulletinsTest, BuildingShowsNothingAndSaysWhetherBothWerePutInPlace) {
  WriteBytes("QW18.Ans", "A");
  // False although QW_Scores.Ans was published on the way: the result speaks for both bulletins
  // together.
  EXPECT_FALSE(BuildBulletins()) << "no text template";
  WriteBytes("QW18.Txt", "T");
  EXPECT_TRUE(BuildBulletins());
  EXPECT_EQ(ReadBytes("QW_Scores.Txt").substr(0, 1 + 81), "T" + Line(1, 0, ""));
  EXPECT_EQ(Sent(), "");
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, ALinkedBulletinStaysALinkAndIsWrittenThroughIt) {
  std::filesystem::create_directory("board");
  WriteBytes("board/scores.txt", "old");
  std::filesystem::create_symlink("board/scores.txt", "QW_Scores.Txt");
  WriteBytes("QW18.Ans", "");
  WriteBytes("QW18.Txt", "T\r\n");
  GenerateBulletins();
  // Renaming onto the link's own name would turn it into a plain file and leave board/scores.txt
  // old.
  EXPECT_TRUE(std::filesystem::is_symlink("QW_Scores.Txt"));
  const std::string written = ReadBytes("board/scores.txt");
  EXPECT_EQ(written.size(), 3u + 810u);
  EXPECT_EQ(written.substr(0, 3 + 81), "T\r\n" + Line(1, 0, ""));
  ExpectNoTemporaries();
  for (const auto& entry : std::filesystem::directory_iterator("board")) {
    EXPECT_EQ(entry.path().filename(), "scores.txt");
  }
}

// A bulletin that cannot be written is logged with the file and the
// system's reason; the other is still written and the run goes on.
TEST_F(BulletinsTest, ABulletinThatCannotBeWrittenIsLoggedAndTheOtherIsWritten) {
  // A file cannot be renamed over a directory, so this makes the last step of publishing fail,
  // after the temporary was written.
  std::filesystem::create_directory("QW_Scores.Ans");
  WriteBytes("QW18.Ans", "");
  WriteBytes("QW18.Txt", "");
  GenerateBulletins();
  EXPECT_TRUE(std::filesystem::is_directory("QW_Scores.Ans"));
  EXPECT_EQ(ReadBytes("QW_Scores.Txt").size(), 810u);
  const std::string log = ReadBytes("Quabbler.Log");
  EXPECT_NE(log.find("\r\nERROR: Can't Write Bulletin \"QW_Scores.Ans\": can't replace \"QW_Scores.Ans\": "
                     "Is a directory\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Sent(), "Generating Scores Bulletins...\r\n");
  ExpectNoTemporaries();
}

TEST_F(BulletinsTest, TemporariesOfProcessesThatDiedAreSwept) {
  // Gives a pid whose process is gone. The child leaves by _exit so that it runs none of the
  // parent's exit handlers, and until waitpid collects it the pid would still belong to a zombie.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  for (const char* name : {"QW_Scores.Ans", "QW_Scores.Txt"}) {
    WriteBytes(std::string(name) + "." + std::to_string(pid) + ".tmp", "half a bulletin");
  }
  WriteBytes("QW18.Ans", "");
  WriteBytes("QW18.Txt", "");
  GenerateBulletins();
  ExpectNoTemporaries();
  EXPECT_EQ(ReadBytes("QW_Scores.Txt").size(), 810u);
}

}  // namespace
