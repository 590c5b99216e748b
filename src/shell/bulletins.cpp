#include "shell/bulletins.h"

#include <string>

#include "door/log.h"
#include "door/output.h"
#include "shell/top_ten.h"
#include "util/file_rewrite.h"
#include "util/file_update.h"
#include "util/text.h"

namespace {

// Far more than any screen file: a template is read whole into memory.
constexpr std::size_t kTemplateLimit = 16 * 1024 * 1024;

// A bulletin that cannot be made costs the caller nothing: the board keeps
// the previous one, and the sysop finds in the log which file and why.
void LogNotWritten(const char* bulletin, const FileFailure& failure) {
  DoorLog(CutText("ERROR: Can't Write Bulletin \"" + std::string(bulletin) + "\": " + failure.Text()));
}

// The template's bytes. False without one, silently (a sysop who wants no
// bulletin removes its template), and when it cannot be read (logged).
bool ReadTemplate(const char* templateName, const char* bulletin, std::string& bytes) {
  FileFailure failure;
  switch (ReadWholeFile(templateName, kTemplateLimit, bytes, failure)) {
    case WholeRead::Read: return true;
    case WholeRead::Missing: return false;
    case WholeRead::Failed: break;
  }
  LogNotWritten(bulletin, failure);
  return false;
}

// Puts a finished bulletin in place in one step; true when it was. Each
// process writes its own temporary, so two nodes ending at once never mix
// their lines; those of processes that died on the way are swept first.
bool Publish(const char* bulletin, const std::string& bytes) {
  SweepStaleTemporaries(bulletin);
  const auto failure = WriteWholeFile(bulletin, ProcessTemporaryName(bulletin), bytes);
  if (failure) LogNotWritten(bulletin, *failure);
  return !failure;
}

}  // namespace

void GenerateBulletins() {
  DoorWrite("Generating Scores Bulletins...\r\n");
  BuildBulletins();
}

bool BuildBulletins() {
  TopTenTable table;
  if (ReadTopTen(table) != TopTenRead::Read) table = TopTenTable{};

  std::string ansi;
  std::string text;
  if (!ReadTemplate("QW18.Ans", "QW_Scores.Ans", ansi)) return false;
  // Without the text template the ANSI bulletin stays a plain copy of its own.
  if (!ReadTemplate("QW18.Txt", "QW_Scores.Txt", text)) {
    Publish("QW_Scores.Ans", ansi);
    return false;
  }

  ansi += "\x1b[0;1m";
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    const std::string line = TopTenPlaceText(place) + TopTenEntryText(table[place - 1]);
    ansi += (place % 2 == 1 ? "\x1b[41m" : "\x1b[42m") + line;
    text += line;
  }
  const bool ansiPublished = Publish("QW_Scores.Ans", ansi);
  const bool textPublished = Publish("QW_Scores.Txt", text);
  return ansiPublished && textPublished;
}
