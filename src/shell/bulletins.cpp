#include "shell/bulletins.h"

#include <string>

#include "door/output.h"
#include "shell/top_ten.h"
#include "util/file.h"
#include "util/file_copy.h"
#include "util/file_update.h"

namespace {

struct Bulletin {
  const char* templateName;
  const char* name;
  std::string temporary;
  FileHandle handle = kNoHandle;
  bool complete = true;  // every write so far went through whole

  void Write(const std::string& text) {
    if (handle == kNoHandle) return;
    const auto count = static_cast<uint16_t>(text.size());
    if (FileWrite(handle, text.data(), count) != count) complete = false;
  }
};

// Renames a finished bulletin into place; a part-written one is dropped and
// the board keeps the previous bulletin. True when it was put in place.
bool Publish(Bulletin& bulletin) {
  if (bulletin.handle != kNoHandle) FileClose(bulletin.handle);
  bulletin.handle = kNoHandle;
  if (bulletin.complete && ReplaceFile(bulletin.temporary, bulletin.name)) return true;
  FileDelete(bulletin.temporary);
  return false;
}

}  // namespace

void GenerateBulletins() {
  DoorWrite("Generating Scores Bulletins...\r\n");
  BuildBulletins();
}

bool BuildBulletins() {
  TopTenTable table;
  if (ReadTopTen(table) != TopTenRead::Read) table = TopTenTable{};

  Bulletin ansi{"QW18.Ans", "QW_Scores.Ans", ProcessTemporaryName("QW_Scores.Ans")};
  Bulletin text{"QW18.Txt", "QW_Scores.Txt", ProcessTemporaryName("QW_Scores.Txt")};
  // A missing template ends the generation silently; without the text
  // template the ANSI bulletin stays a plain copy of its own.
  if (!CopyFile(ansi.templateName, ansi.temporary)) return false;
  if (!CopyFile(text.templateName, text.temporary)) {
    Publish(ansi);
    return false;
  }

  for (Bulletin* bulletin : {&ansi, &text}) {
    bulletin->handle = FileOpen(bulletin->temporary, ModeReadWriteExclusive);
    if (bulletin->handle != kNoHandle) FileSeek(bulletin->handle, SeekFromEnd, 0);
  }
  ansi.Write("\x1b[0;1m");
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    ansi.Write(place % 2 == 1 ? "\x1b[41m" : "\x1b[42m");
    for (Bulletin* bulletin : {&ansi, &text}) {
      bulletin->Write(TopTenPlaceText(place));
      bulletin->Write(TopTenEntryText(table[place - 1]));
    }
  }
  const bool ansiPublished = Publish(ansi);
  const bool textPublished = Publish(text);
  return ansiPublished && textPublished;
}
