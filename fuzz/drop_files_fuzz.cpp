// The three drop-file readers on any file, given by its name or by the
// directory that holds it under its default name. A reader may refuse the
// file; when it takes it, the record must be one the start-up can use: a
// name of at most 255 characters without line ends, and the node 255 for
// the formats that carry none. A refused file leaves the record as it was,
// except for the node of those formats.
#include <filesystem>

#include "door/drop_file.h"
#include "fuzz/fuzz_support.h"

namespace {

bool SameRecord(const DropInfoRecord& a, const DropInfoRecord& b) {
  return a.Port == b.Port && a.Baud == b.Baud && a.Node == b.Node && a.UserName == b.UserName &&
         a.MinutesLeft == b.MinutesLeft;
}

// Whether the format carries the node: DorInfo and Chain.Txt do not, and
// their readers set it to 255.
enum class Node { Carried, NotCarried };

void CheckTaken(bool taken, const DropInfoRecord& before, Node node) {
  const bool nodeless = node == Node::NotCarried;
  if (taken) {
    FUZZ_CHECK(DropInfo.UserName.size() <= 255, "a drop file gave a name longer than 255");
    FUZZ_CHECK(DropInfo.UserName.find_first_of("\r\n") == std::string::npos, "a name with a line end");
  } else {
    DropInfoRecord expected = before;
    if (nodeless) expected.Node = 255;
    FUZZ_CHECK(SameRecord(DropInfo, expected), "a refused drop file changed the record");
  }
  if (nodeless) FUZZ_CHECK(DropInfo.Node == 255, "DorInfo or Chain.Txt left a node other than 255");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::ResetLowerRooms();
  const bool byDirectory = data[0] & 1;
  ++data;
  --size;
  std::filesystem::create_directory("drop");
  for (const char* name : {"drop/Door.Sys", "drop/DorInfo.Def", "drop/Chain.Txt"}) fuzz::WriteFile(name, data, size);

  DropInfo = DropInfoRecord{3, 2400, 7, "Someone Before", 42};
  DropInfoRecord before = DropInfo;
  CheckTaken(ReadDoorSys(byDirectory ? "drop" : "drop/Door.Sys"), before, Node::Carried);

  before = DropInfo;
  CheckTaken(ReadDorInfo(byDirectory ? "drop/" : "drop/DorInfo.Def"), before, Node::NotCarried);

  before = DropInfo;
  CheckTaken(ReadChainTxt(byDirectory ? "drop" : "drop/Chain.Txt"), before, Node::NotCarried);
  return 0;
}
