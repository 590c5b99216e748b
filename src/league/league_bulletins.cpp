/*
 * Builds each bulletin in memory from its template, the league's name and the ranked lines, then
 * puts it in place in one write. Both forms share one routine, and a flag adds the colour codes. A
 * missing template and a failure both return false, but only the failure is logged and raises the
 * caller's flag.
 */
#include "league/league_bulletins.h"

#include "door/log.h"
#include "league/delivery.h"
#include "league/league_lines.h"
#include "util/file_rewrite.h"
#include "util/text.h"

namespace league {

namespace {

constexpr std::size_t kTemplateLimit = 16 * 1024 * 1024;
constexpr char kHeading[] = " #       Score Name                         Board";
// The dashes mark columns of 2, 11, 28 and 32 characters, 76 with the blanks between; the lines
// from LeagueLineText must keep these widths.
constexpr char kRule[] = "-- ----------- ---------------------------- --------------------------------";

bool Build(const char* templateName, const char* bulletin, bool ansi, const LeagueConfig& config,
           const LeagueView& view, bool* failed) {
  std::string bytes;
  FileFailure failure;
  switch (ReadWholeFile(templateName, kTemplateLimit, bytes, failure)) {
    case WholeRead::Missing: return false;
    case WholeRead::Failed:
      DoorLog(CutText("ERROR: Can't Write Bulletin \"" + std::string(bulletin) + "\": " + failure.Text()));
      if (failed != nullptr) *failed = true;
      return false;
    case WholeRead::Read: break;
  }
  bytes += (ansi ? "\x1b[0;1;33m" : "") + config.name + "\r\n\r\n";
  bytes += (ansi ? "\x1b[0;1m" : "") + std::string(kHeading) + "\r\n" + kRule + "\r\n";
  for (int place = 1; place <= static_cast<int>(kLeagueTen); ++place) {
    if (ansi) bytes += place % 2 == 1 ? "\x1b[41m" : "\x1b[42m";
    bytes += LeagueLineText(place, view);
  }
  // Without this reset the last line's background would run on into whatever is shown next.
  if (ansi) bytes += "\x1b[0m";
  if (auto refused = WriteFileAtomically(bulletin, bytes)) {
    DoorLog(CutText("ERROR: Can't Write Bulletin \"" + std::string(bulletin) + "\": " + *refused));
    if (failed != nullptr) *failed = true;
    return false;
  }
  return true;
}

}  // namespace

bool BuildLeagueBulletins(const LeagueConfig& config, const LeagueView& view, bool* failed) {
  // Both results are taken before they are combined; joining the calls with && would skip the text
  // bulletin whenever the ANSI one was not made.
  const bool ansi = Build("QW20.Ans", "QW_League.Ans", true, config, view, failed);
  const bool text = Build("QW20.Txt", "QW_League.Txt", false, config, view, failed);
  return ansi && text;
}

}  // namespace league
