#include "platform/posix_call_slots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/scratch_directory.h"

namespace platform {
namespace {

std::string Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every refused call is its own process; the table in the door directory
// is what they share.
TEST(NoteRefusedCallTest, TheFirstRefusalOfASourceIsLoggedAndTheOthersCounted) {
  ScratchDirectory scratch("refusals");
  ASSERT_TRUE(scratch.Made());
  EXPECT_TRUE(NoteRefusedCall("127.0.0.1").logged);
  EXPECT_FALSE(NoteRefusedCall("127.0.0.1").logged);
  EXPECT_FALSE(NoteRefusedCall("127.0.0.1").logged);
  EXPECT_TRUE(NoteRefusedCall("2001:db8::1").logged);
  EXPECT_EQ(std::filesystem::file_size("Refused.Dat"), kRefusalTableBytes);
  const RefusalTable table = DecodeRefusalTable(Contents("Refused.Dat"));
  EXPECT_EQ(table.sources[0].source, "127.0.0.1");
  EXPECT_EQ(table.sources[0].counted, 2u);
  EXPECT_EQ(table.sources[1].source, "2001:db8::1");
}

// A table that is not a plain file of the door's own is never followed nor
// waited on: each refusal is then logged, as before there was a table.
TEST(NoteRefusedCallTest, ALinkOrAFifoInTheTablesPlaceIsNeitherFollowedNorCounted) {
  ScratchDirectory scratch("refusals");
  ASSERT_TRUE(scratch.Made());
  {
    std::ofstream("target") << "kept";
  }
  ASSERT_EQ(::symlink("target", "Refused.Dat"), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(NoteRefusedCall("127.0.0.1").logged);
  EXPECT_EQ(Contents("target"), "kept");
  std::filesystem::remove("Refused.Dat");
  ASSERT_EQ(::mkfifo("Refused.Dat", 0600), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(NoteRefusedCall("127.0.0.1").logged);
}

}  // namespace
}  // namespace platform
