/*
 * Prints, empties and republishes the top ten for the sysop. The table is read and reset through
 * the shell's own functions; this code turns their results into messages, JSON and an exit code.
 * Resetting the table does not touch the bulletins, so RebuildBulletins has to run afterwards
 * before the board shows the change.
 */
#include "sysop/scores.h"

#include <cerrno>
#include <cstring>

#include "shell/bulletins.h"
#include "shell/top_ten.h"
#include "util/file.h"

namespace sysop {

namespace {

// Takes errno as it stands at the moment of the call, so a call placed between the failure and
// this one can change the text.
std::string Reason() { return std::strerror(errno); }

}  // namespace

int ShowTopTenTable(Output& output) {
  TopTenTable table;
  TopTenFacts facts;
  const TopTenRead read = ReadTopTen(table, facts);
  if (read == TopTenRead::Unreadable) {
    output.err << "quabbler-sysop: " << kTopTenName << " cannot be read: " << Reason() << "\n";
    return kExitProblem;
  }
  // Its bytes are no scores: shown as none, and named for what they are.
  if (read == TopTenRead::Untrusted) {
    output.err << "quabbler-sysop: " << kTopTenName << " is not a top ten the door wrote (" << Utf8Of(facts.fault->what)
               << "); callers see ten empty places, and the door's next post keeps it as " << kTopTenBadName
               << " and starts a new table; to start one now: quabbler-sysop topten --reset\n";
    return kExitProblem;
  }
  if (output.json) {
    output.out << "[";
    for (int place = 1; place <= kTopTenPlaces; ++place) {
      const TopTenEntry& entry = table[place - 1];
      output.out << (place > 1 ? ",\n " : "") << "{\"place\":" << place << ",\"name\":" << JsonString(entry.Name)
                 << ",\"score\":" << entry.Score << "}";
    }
    output.out << "]\n";
    return kExitOk;
  }
  // A missing table is no failure: the ten places are still printed and the exit code is kExitOk.
  // The JSON form prints its places without this notice.
  if (read == TopTenRead::Missing) output.out << "No " << kTopTenName << " yet: ten empty places.\n";
  // The lines the callers and the bulletins see.
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    // Line ends and trailing blanks are cut before the one "\n" is added, so an empty place ends
    // right after its score of 0.
    std::string line = TopTenPlaceText(place) + TopTenEntryText(table[place - 1]);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    output.out << Utf8Of(line) << "\n";
  }
  return kExitOk;
}

int ResetTopTenTable(Output& output) {
  // Only Done leaves the switch; the other results return kExitProblem, so the success message
  // below is never printed for a table that was not reset.
  switch (ResetTopTen()) {
    case TopTenReset::Done: break;
    case TopTenReset::Locked:
      output.err << "quabbler-sysop: " << kTopTenLockName << " stayed locked (a node is updating the table);"
                 << " the top ten is unchanged; try again\n";
      return kExitProblem;
    case TopTenReset::Failed:
    case TopTenReset::Untrusted:
      output.err << "quabbler-sysop: " << kTopTenName << " could not be written: " << Reason()
                 << "; the top ten is unchanged\n";
      return kExitProblem;
  }
  if (output.json) {
    output.out << "{\"top_ten_reset\":true}\n";
  } else {
    output.out << "The top ten is empty (run \"quabbler-sysop bulletins\" to show it on the board now).\n";
  }
  return kExitOk;
}

int RebuildBulletins(Output& output) {
  if (!BuildBulletins()) {
    // Looked up only after the failure, to choose the message: with either template absent the
    // templates are named, with both present the output files are.
    const bool templates = FileExists("QW18.Ans") && FileExists("QW18.Txt");
    output.err << "quabbler-sysop: the bulletins could not be rebuilt: "
               << (templates ? "QW_Scores.Ans or QW_Scores.Txt could not be written (" + Reason() + ")"
                             : std::string("the templates QW18.Ans and QW18.Txt are both needed"))
               << "\n";
    return kExitProblem;
  }
  if (output.json) {
    output.out << "{\"bulletins\":[\"QW_Scores.Ans\",\"QW_Scores.Txt\"]}\n";
  } else {
    output.out << "QW_Scores.Ans and QW_Scores.Txt rebuilt from the top ten.\n";
  }
  return kExitOk;
}

}  // namespace sysop
