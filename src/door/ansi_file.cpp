#include "door/ansi_file.h"

#include <set>

#include "comm/serial.h"
#include "door/log.h"
#include "door/output.h"
#include "door/text_file.h"
#include "util/text.h"

namespace {

std::set<std::string> loggedMissing;

}  // namespace

void ResetAnsiFileState() { loggedMissing.clear(); }

void ShowAnsiFile(const std::string& name) {
  TextFileReader file;
  if (!file.Open(name)) {
    const std::string error = CutText("ERROR: Can't Find/Open Ansi File: " + name);
    DoorWrite(error);
    if (loggedMissing.insert(name).second) DoorLog(error);
    return;
  }
  // Lines go out with CR LF between them and none after the last one. A
  // lone LF is part of a line: screen files use it to move down.
  while (!file.AtEnd()) {
    DoorWrite(file.ReadLine(LineEnds::CrOnly));
    if (!file.AtEnd()) DoorWrite("\r\n");
  }
  file.Close();
  ComFlushOutput();
}
