/*
 * Runs the whole door check on small host files written into a temporary directory and compares
 * the problems word for word, order included. The fixture narrows the report to the two host
 * files, so problems of other door files do not disturb the lists. Modes are set with chmod after
 * each write where a test depends on them, because the check judges permissions as well as
 * content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fake_platform.h"
#include "sysop/door_check.h"
#include "util/test_directory.h"

namespace {

class HostCheck : public InTemporaryDirectory {
 protected:
  // Runs a fresh check at each call, so a test can rewrite the files and ask again. File and text
  // are joined into one string, which leaves line numbers and fixes out of the comparison.
  std::vector<std::string> Problems() {
    std::vector<std::string> found;
    for (const sysop::Problem& p : sysop::CheckDoorDirectory().problems)
      if (p.file == "Boards.Ini" || p.file == "Quabbler.Pwd") found.push_back(p.file + ": " + p.what);
    return found;
  }
  platform::FakePlatform sys;
};

TEST_F(HostCheck, EachBoardThatCannotSendCallersAndAPasswordFileOthersMayReadAreNamed) {
  // OWL has one good address and one bad, so only "nowhere" is named. The second dove section
  // differs from the first in case alone, which must be enough to call it a repeat.
  WriteBytes("Boards.Ini",
             "[Board DOVE]\nSecret=dove-nest-secret-0123\nAllow=127.0.0.1\n"
             "[Board OWL]\nSecret=short\nAllow=::1 nowhere\n[Board dove]\nSecret=x\n");
  ::chmod("Boards.Ini", 0600);
  // Each line holds hash, character set and name, parted by tabs. Alice's passes by its prefix,
  // Bob's is no hash, and the third has none and must not be named.
  WriteBytes("Quabbler.Pwd", "$argon2id$v=19$m=32768,t=3,p=1$abc$def\t\tAlice\nplain\t\tBob\n\tutf8\t[DOVE]BOB\n");
  ::chmod("Quabbler.Pwd", 0644);
  EXPECT_EQ(Problems(), (std::vector<std::string>{
                            "Boards.Ini: [Board OWL]: a secret of 5 characters lets no call in (16 or more are needed)",
                            "Boards.Ini: [Board OWL]: Allow= \"nowhere\" is no address",
                            "Boards.Ini: [Board dove] a second time: the first one counts",
                            "Boards.Ini: [Board dove]: a secret of 1 characters lets no call in (16 or more are needed)",
                            "Boards.Ini: [Board dove]: no Allow= address lets no call in",
                            "Quabbler.Pwd: others than the door's user may read or write it",
                            "Quabbler.Pwd: the password of \"Bob\" is not an Argon2id hash: no log-in matches it",
                        }));
  ::chmod("Quabbler.Pwd", 0600);
  // The same directory with the faults taken out: a clean pair of files must give no problem at
  // all.
  WriteBytes("Boards.Ini", "[Board DOVE]\nSecret=dove-nest-secret-0123\nAllow=127.0.0.1\n");
  WriteBytes("Quabbler.Pwd", "$argon2id$v=19$m=32768,t=3,p=1$abc$def\t\tAlice\n");
  EXPECT_TRUE(Problems().empty());
}

TEST_F(HostCheck, EachProofIsHeldToWhatItNeedsAndAMappedAddressIsNamed) {
  // GOLD has a single address, a /29 of 8 and a /28 of 16, and only the last is too wide. PARTY
  // names root, an account that exists, and so must not appear among the problems.
  WriteBytes("Boards.Ini",
             "[Board GOLD]\nProof=address\nAllow=198.51.100.7 198.51.100.8/29 198.51.100.0/28\n"
             "[Board DP]\nProof=ssh\n[Board PARTY]\nProof=ssh\nAccount=root\n[Board GONE]\nProof=ssh\nAccount=qb-nobody-here\n"
             "[Board ODD]\nProof=password\nAllow=127.0.0.1\n"
             "[Board MAP]\nSecret=map-board-secret-0123\nAllow=::ffff:127.0.0.1 ::ffff:10.0.0.0/104\n");
  ::chmod("Boards.Ini", 0600);
  EXPECT_EQ(Problems(),
            (std::vector<std::string>{
                "Boards.Ini: [Board GOLD]: Allow= 198.51.100.0/28 holds more than 8 addresses, which proves no one "
                "board: Proof=address lets no call in from it",
                "Boards.Ini: [Board DP]: Proof=ssh without Account= lets no call in",
                "Boards.Ini: [Board GONE]: Account=qb-nobody-here is no account on this machine: no call comes through it",
                "Boards.Ini: [Board ODD]: Proof=password lets no call in",
                "Boards.Ini: [Board MAP]: Allow= ::ffff:127.0.0.1 never matches: IPv4 callers are matched by their "
                "IPv4 address",
                "Boards.Ini: [Board MAP]: Allow= ::ffff:10.0.0.0/104 never matches: IPv4 callers are matched by their "
                "IPv4 address",
            }));
  std::vector<std::string> fixes;
  for (const sysop::Problem& p : sysop::CheckDoorDirectory().problems)
    if (p.file == "Boards.Ini") fixes.push_back(p.fix);
  // The fixes come in the order of the problems above: GOLD, DP, GONE and ODD take 0 to 3, so the
  // two mapped addresses of MAP are 4 and 5.
  EXPECT_EQ(fixes[4], "Allow=127.0.0.1");
  EXPECT_EQ(fixes[5], "Allow=10.0.0.0/8");
}

TEST_F(HostCheck, ABoardsFileOthersMayReadIsNotReadAndTheCheckSaysHowToClose) {
  WriteBytes("Boards.Ini", "[Board DOVE]\nSecret=dove-nest-secret-0123\nAllow=127.0.0.1\n");
  // One mode for each way to be open: read by all, read by the group alone, and written by others
  // without being read.
  for (const mode_t mode : {0644, 0640, 0602}) {
    ::chmod("Boards.Ini", mode);
    const sysop::CheckReport report = sysop::CheckDoorDirectory();
    std::vector<std::string> found;
    for (const sysop::Problem& p : report.problems)
      if (p.file == "Boards.Ini") found.push_back(p.what + " / " + p.fix);
    // Exactly one problem is expected, since the sections of an open file are not judged. On
    // failure the mode is printed in decimal, so 0644 shows as 420.
    EXPECT_EQ(found, (std::vector<std::string>{"\"Boards.Ini\" may be read or written by others than the door's "
                                               "user: the door lets no board in until it is closed / chmod 600 Boards.Ini"}))
        << mode;
  }
}

}  // namespace
