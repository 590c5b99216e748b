#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fake_platform.h"
#include "sysop/door_check.h"
#include "util/test_directory.h"

namespace {

class HostCheck : public InTemporaryDirectory {
 protected:
  std::vector<std::string> Problems() {
    std::vector<std::string> found;
    for (const sysop::Problem& p : sysop::CheckDoorDirectory().problems)
      if (p.file == "Boards.Ini" || p.file == "Quabbler.Pwd") found.push_back(p.file + ": " + p.what);
    return found;
  }
  platform::FakePlatform sys;
};

TEST_F(HostCheck, EachBoardThatCannotSendCallersAndAPasswordFileOthersMayReadAreNamed) {
  WriteBytes("Boards.Ini",
             "[Board DOVE]\nSecret=dove-nest-secret-0123\nAllow=127.0.0.1\n"
             "[Board OWL]\nSecret=short\nAllow=::1 nowhere\n[Board dove]\nSecret=x\n");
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
  WriteBytes("Boards.Ini", "[Board DOVE]\nSecret=dove-nest-secret-0123\nAllow=127.0.0.1\n");
  WriteBytes("Quabbler.Pwd", "$argon2id$v=19$m=32768,t=3,p=1$abc$def\t\tAlice\n");
  EXPECT_TRUE(Problems().empty());
}

}  // namespace
