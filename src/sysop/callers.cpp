/*
 * Turns the sysop's commands on callers into work on the user base and the top ten, and answers on
 * output.out as text or JSON, with trouble said on output.err. A typed name is first converted to
 * CP437, the form the records are searched in, and goes through Utf8Of again for messages. List
 * and show only read; reset, delete and merge change the record first and repost the top ten after
 * it, since the repost goes by the record as it then stands. Nothing is rolled back: when the top
 * ten cannot be changed, the record's change stays and the exit code tells of the trouble.
 */
#include "sysop/callers.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "door/log.h"
#include "shell/caller_keys.h"
#include "shell/record_names.h"
#include "sysop/passwords.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "util/file.h"
#include "util/name_fold.h"
#include "util/text.h"

namespace sysop {

namespace {

// The door's log-on entry (written by the start-up): "User Logon: " + the
// caller's name + "  Node: " + the node.
const std::string kLogOnPrefix = "User Logon: ";
const std::string kNodeSeparator = "  Node: ";

// Reads errno at the moment of the call, so it names the right failure only while no later library
// call has set errno again.
std::string Reason() { return std::strerror(errno); }

// The user base, or an error said on stderr (false).
bool LoadCallers(Output& output, UserBaseContents& contents) {
  // A missing file counts as loaded. The callers of this function pass fresh contents, so list
  // then says that there are no callers yet and show says that the name is not found.
  switch (ReadUserBase(contents)) {
    case UserBaseRead::Read:
    case UserBaseRead::Missing: return true;
    case UserBaseRead::Busy:
      output.err << "quabbler-sysop: " << kUserBaseLockName << " stayed locked (a node keeps the user base busy);"
                 << " try again\n";
      return false;
    case UserBaseRead::Unreadable: break;
  }
  output.err << "quabbler-sysop: " << kUserBaseName << " cannot be read: " << Reason() << "\n";
  return false;
}

// Whole-number division, so the fraction is dropped: 1000 points over 3 levels give 333. A caller
// with no completed level gets 0 instead of a division by zero.
int Average(const UserRecordData& record) {
  return record.LevelsCompleted > 0 ? record.TotalScore / record.LevelsCompleted : 0;
}

// The top-ten place of `name`, 0 when none.
int TopTenPlace(const std::string& name) {
  TopTenTable table;
  // A table that is missing or cannot be read gives 0 too, so the answer does not tell "not in it"
  // from "not readable".
  if (ReadTopTen(table) != TopTenRead::Read) return 0;
  // Places count from 1 and the table from 0, hence place - 1. The first entry with the name wins.
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    if (SameName(table[place - 1].Name, name)) return place;
  }
  return 0;
}

// The end of this object is relied on elsewhere: ShowCaller takes off the closing brace to add
// fields, and MergeCaller cuts from ",\"logons_in_log\"" to the end. Keep that field last and the
// brace as the final character.
std::string JsonCaller(const UserRecordData& record, int logOns) {
  std::ostringstream json;
  json << "{\"name\":" << JsonString(record.Name) << ",\"levels_completed\":" << record.LevelsCompleted
       << ",\"progress\":" << record.Progress << ",\"total_score\":" << record.TotalScore
       << ",\"current_level\":" << record.CurrentLevel << ",\"logons_in_log\":" << logOns << "}";
  return json.str();
}

// Says that nobody has the name (in any case).
void NotFound(Output& output, const std::string& name) {
  output.err << "quabbler-sysop: no caller named \"" << Utf8Of(name) << "\" in " << kUserBaseName << "\n";
}

// Gives the first record whose name matches without regard to case, and its index from 0 in
// `slot`. The pointer leads into `contents.records`, so it holds only while `contents` lives and
// its records are not moved. With no match the result is null and `slot` keeps its old value.
const UserRecordData* FindIn(const UserBaseContents& contents, const std::string& name, int& slot) {
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    if (SameName(contents.records[i].Name, name)) {
      slot = static_cast<int>(i);
      return &contents.records[i];
    }
  }
  return nullptr;
}

// For a change that is neither Done nor NotFound: the callers sort those two out first, since
// whatever is not Locked is reported here as a failure with the errno text. `what` is a past
// participle, as in "nothing was reset". The exit code is returned so that a caller can pass it
// straight on.
int ChangeFailed(Output& output, UserChange change, const std::string& what) {
  if (change == UserChange::Locked) {
    output.err << "quabbler-sysop: " << kUserBaseLockName << " stayed locked (a node keeps the user base busy);"
               << " nothing was " << what << "; try again\n";
  } else {
    output.err << "quabbler-sysop: " << kUserBaseName << " could not be changed: " << Reason() << "; nothing was "
               << what << "\n";
  }
  return kExitProblem;
}

// A top ten the tool could not change, said on stderr: `still` says what
// the table shows meanwhile.
void TopTenNotChanged(Output& output, TopTenReset result, const std::string& still) {
  switch (result) {
    // Done says nothing, so the callers can hand over the result without testing it first.
    case TopTenReset::Done: return;
    case TopTenReset::Locked:
      output.err << "quabbler-sysop: " << kTopTenLockName << " stayed locked; " << still << "\n";
      return;
    case TopTenReset::Failed:
      output.err << "quabbler-sysop: " << kTopTenName << " could not be changed: " << Reason() << "; " << still
                 << "\n";
      return;
    case TopTenReset::Untrusted:
      output.err << "quabbler-sysop: " << kTopTenName << " is not a top ten the door wrote (\"quabbler-sysop check\""
                 << " says why); it is left as it is, and callers see ten empty places\n";
      return;
  }
}

// The part of reset and delete after the record: the top ten made to agree
// with the record as it now stands (a node may have saved the caller's
// gains since), and the answer, which says what was done and nothing else.
// `changed` is the past participle for the answer.
int FinishChange(Output& output, const std::string& name, const std::string& changed, int records) {
  TopTenRepost repost;
  const TopTenReset result = RepostInTopTen(name, repost);
  // Places before and after the repost, where 0 means not in the table.
  const int before = repost.before;
  const int after = repost.after;
  TopTenNotChanged(output, result, "the top ten still shows \"" + Utf8Of(name) + "\"");
  const bool tableDone = result == TopTenReset::Done;
  // Leaving takes a place before and none after. From place 4 to 0 the caller left; from 4 to 6
  // the caller still stands there and the text names place 6; from 0 to 0 neither is said. When
  // the table was not changed the places are not used at all.
  const bool left = tableDone && before > 0 && after == 0;
  if (output.json) {
    // The participle serves as the key and the count as its value: deleting two records of Bob,
    // who stood in the table, gives {"name":"Bob","deleted":2,"left_top_ten":true}.
    output.out << "{\"name\":" << JsonString(name) << ",\"" << changed << "\":" << records
               << ",\"left_top_ten\":" << (left ? "true" : "false") << "}\n";
  } else {
    output.out << "\"" << Utf8Of(name) << "\" " << changed;
    if (records > 1) output.out << " (" << records << " records of that name)";
    if (left) output.out << "; taken out of the top ten (run \"quabbler-sysop bulletins\" to show it on the board now)";
    if (tableDone && after > 0) output.out << "; top ten: place " << after << ", with what a call earned since";
    if (!tableDone) output.out << ", but the top ten was not changed";
    output.out << ".\n";
  }
  // The record is already changed at this point; the problem code says only that the top ten did
  // not follow.
  return tableDone ? kExitOk : kExitProblem;
}

}  // namespace

// Goes through the whole log line by line and counts the log-on entries by folded name. A log that
// is not a regular file or cannot be opened gives an empty map, which the callers show as 0
// log-ons.
std::map<std::string, int> LogOnsInLog() {
  std::map<std::string, int> counts;
  // Only a regular file: a FIFO of the log's name would hold the tool.
  if (NotARegularFile(LogFileName()) != nullptr) return counts;
  std::ifstream log(LogFileName(), std::ios::binary);
  std::string line;
  while (std::getline(log, line)) {
    // The log is opened in binary, so the carriage return of a CR LF line end is still there. It
    // comes off here, and files with either line end give the same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(kLogOnPrefix)) continue;
    // Searched from the end, so that a name which itself holds "  Node: " is kept whole up to the
    // last separator.
    const std::size_t node = line.rfind(kNodeSeparator);
    // The prefix ends in a blank and the separator starts with two, so they can overlap. In "User
    // Logon:  Node: 1" the separator is found at 11, before the prefix's end at 12, and the length
    // taken below would wrap round to a huge number.
    if (node == std::string::npos || node < kLogOnPrefix.size()) continue;
    ++counts[FoldedName(line.substr(kLogOnPrefix.size(), node - kLogOnPrefix.size()))];
  }
  return counts;
}

int ListCallers(Output& output) {
  UserBaseContents contents;
  if (!LoadCallers(output, contents)) return kExitProblem;
  // The log is read once for the whole list, and each record then looks its count up by folded
  // name.
  const auto logOns = LogOnsInLog();
  auto logOnsOf = [&](const std::string& name) {
    const auto found = logOns.find(FoldedName(name));
    return found == logOns.end() ? 0 : found->second;
  };
  if (output.json) {
    output.out << "[";
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
      // The separator goes before each record but the first, so an empty user base gives a plain
      // "[]" and no comma is left at the end.
      output.out << (i ? ",\n " : "") << JsonCaller(contents.records[i], logOnsOf(contents.records[i].Name));
    }
    output.out << "]\n";
    return kExitOk;
  }
  if (contents.records.empty()) {
    output.out << "No callers yet (" << kUserBaseName << " is made at the first call).\n";
    return kExitOk;
  }
  output.out << Padded("Name", 32) << " Completed Progress Total score  Level Log-ons\n";
  for (const UserRecordData& record : contents.records) {
    // The name is cut to 32 before it is padded to 32; a longer one would push the number columns
    // out of line.
    output.out << Padded(CutText(record.Name, 32), 32) << " " << RightAligned(record.LevelsCompleted, 9) << " "
               << RightAligned(record.Progress, 8) << " " << RightAligned(record.TotalScore, 11) << " "
               << RightAligned(record.CurrentLevel, 6) << " " << RightAligned(logOnsOf(record.Name), 7) << "\n";
  }
  // Gathered in a second pass, so that the names follow the table as one line; with no password
  // set the line is left out.
  std::string withPassword;
  for (const UserRecordData& record : contents.records)
    if (HasPassword(record.Name)) withPassword += (withPassword.empty() ? "" : ", ") + Utf8Of(record.Name);
  if (!withPassword.empty()) output.out << "With a password (the door's own log-in): " << withPassword << "\n";
  output.out << contents.records.size() << " caller(s). Level: the level Play starts next (the last one played,"
             << " or the one after it once completed). Log-ons: calls found in " << LogFileName() << ".\n";
  return kExitOk;
}

int ShowCaller(Output& output, const std::string& typedName) {
  const std::string name = Cp437Of(typedName);
  UserBaseContents contents;
  if (!LoadCallers(output, contents)) return kExitProblem;
  int slot = 0;
  // The first match is the record shown. Later ones of the same name are only listed at the end of
  // the text answer.
  const UserRecordData* record = FindIn(contents, name, slot);
  if (record == nullptr) {
    NotFound(output, name);
    return kExitProblem;
  }
  const auto logOns = LogOnsInLog();
  const auto logOnsFound = logOns.find(FoldedName(name));
  const int logOnCount = logOnsFound == logOns.end() ? 0 : logOnsFound->second;
  const int place = TopTenPlace(name);
  if (output.json) {
    std::string caller = JsonCaller(*record, logOnCount);
    // Takes off the closing brace of JsonCaller's object, so that the fields below join the same
    // object; the last line of this branch closes it again.
    caller.pop_back();
    // `slot` counts from 0 and the record number shown from 1. The int{} around the options makes
    // them print as numbers even where the field is a character type.
    output.out << caller << ",\"record\":" << slot + 1 << ",\"average_score\":" << Average(*record)
               << ",\"top_ten_place\":" << place << ",\"first_option\":" << int{record->FirstOption}
               << ",\"show_messages\":" << int{record->ShowMessages} << ",\"line_pacing\":" << int{record->LinePacing}
               << ",\"kill_counts\":[";
    for (int kind = 0; kind < kKillSlots; ++kind) output.out << (kind ? "," : "") << record->KillCounts[kind];
    output.out << "],\"has_password\":" << (HasPassword(record->Name) ? "true" : "false") << "}\n";
    return kExitOk;
  }
  output.out << "Name:              " << Utf8Of(record->Name) << "\n";
  // As the top ten and the bulletins show the caller, where that differs.
  std::string tag, alias;
  // Only the result is used here: it decides whether the "Shown as" line adds that the board sends
  // the caller.
  const bool fromBoard = SplitBoardCallerName(record->Name, tag, alias);
  if (ShownCallerName(record->Name) != record->Name)
    output.out << "Shown as:          " << Utf8Of(ShownCallerName(record->Name))
               << (fromBoard ? " (a caller the board sends)" : "") << "\n";
  output.out
             << "Record:            " << slot + 1 << " of " << contents.records.size() << " in " << kUserBaseName << "\n"
             << "Levels completed:  " << record->LevelsCompleted << "\n"
             << "Progress:          " << record->Progress << "\n"
             << "Total score:       " << record->TotalScore << " (average " << Average(*record) << " a level)\n"
             << "Level:             " << record->CurrentLevel << " (Play starts it next)\n"
             << "Top ten:           " << (place ? "place " + std::to_string(place) : std::string("not in it")) << "\n"
             << "Log-ons in log:    " << logOnCount << "\n"
             << "Password:          "
             << (HasPassword(record->Name) ? "yes (logs in with /LOGIN)" : "none") << "\n"
             << "Options:           first " << int{record->FirstOption} << ", messages " << int{record->ShowMessages}
             << ", line pacing " << int{record->LinePacing} << "\n"
             << "Kills by kind:    ";
  for (int kind = 0; kind < kKillSlots; ++kind) output.out << " " << record->KillCounts[kind];
  output.out << "\n";
  // Records of the same caller in another case, kept from an older door:
  // the door uses the first only.
  for (std::size_t i = static_cast<std::size_t>(slot) + 1; i < contents.records.size(); ++i) {
    // The search starts just past `slot`. FindIn stopped at the first match, so no earlier record
    // can have the name.
    if (!SameName(contents.records[i].Name, name)) continue;
    output.out << "Also:              record " << i + 1 << ", \"" << Utf8Of(contents.records[i].Name)
               << "\" (the door uses the first; quabbler-sysop merge makes them one)\n";
  }
  return kExitOk;
}

namespace {

// Nobody can be changed in a user base that is not there yet.
bool UserBaseThere(Output& output) {
  // Asked before a change is tried, so that a user base not made yet gets its own message and not
  // "no caller named".
  if (FileExists(kUserBaseName)) return true;
  output.err << "quabbler-sysop: no " << kUserBaseName << " yet (the first call makes it); nobody to change\n";
  return false;
}

}  // namespace

int ResetCaller(Output& output, const std::string& typedName) {
  const std::string name = Cp437Of(typedName);
  if (!UserBaseThere(output)) return kExitProblem;
  const UserChange change = ResetUser(name);
  // Sorted out before ChangeFailed, which would report an unknown name as a file failure.
  if (change == UserChange::NotFound) {
    NotFound(output, name);
    return kExitProblem;
  }
  if (change != UserChange::Done) return ChangeFailed(output, change, "reset");
  // The count of 1 keeps the "(n records of that name)" part out of the answer.
  return FinishChange(output, name, "reset", 1);
}

namespace {

// A name with no record that the top ten still shows (check names it):
// its entry is taken out.
int DeleteTableEntry(Output& output, const std::string& name) {
  TopTenRepost repost;
  const TopTenReset result = RepostInTopTen(name, repost);
  // Counts as done only if the name stood in the table and is now gone. A name that was never
  // there falls through to "no caller named", as a mistyped one should.
  if (result == TopTenReset::Done && repost.before > 0 && repost.after == 0) {
    if (output.json) {
      output.out << "{\"name\":" << JsonString(name) << ",\"deleted\":0,\"left_top_ten\":true}\n";
    } else {
      output.out << "\"" << Utf8Of(name) << "\" has no record; taken out of the top ten (run \"quabbler-sysop"
                 << " bulletins\" to show it on the board now).\n";
    }
    return kExitOk;
  }
  // The name has no record whatever became of the table, so this is said first; the next call adds
  // a line only if the table itself gave trouble.
  NotFound(output, name);
  TopTenNotChanged(output, result, "the top ten is unchanged");
  return kExitProblem;
}

}  // namespace

int DeleteCaller(Output& output, const std::string& typedName) {
  const std::string name = Cp437Of(typedName);
  if (!UserBaseThere(output)) return kExitProblem;
  int removed = 0;
  const UserChange change = DeleteUser(name, removed);
  // No record is not yet the end: the top ten may still hold an entry of that name.
  if (change == UserChange::NotFound) return DeleteTableEntry(output, name);
  if (change != UserChange::Done) return ChangeFailed(output, change, "deleted");
  // The name's password (and character set) go with it: the name is free.
  std::string problem;
  if (!ChangeCallerKeys(
          [&](std::vector<CallerKey>& keys) {
            // Removes each entry of the name, not just the first, and answers true only if at
            // least one went. The record is already gone by now, so a failure to change the keys
            // is reported and the top ten is still brought into line.
            return std::erase_if(keys, [&](const CallerKey& key) { return SameCallerName(key.name, name); }) > 0;
          },
          problem))
    output.err << "quabbler-sysop: " << kCallerKeysName << " still holds \"" << Utf8Of(name) << "\": " << problem
               << "\n";
  return FinishChange(output, name, "deleted", removed);
}

namespace {

// The table after a merge: the caller's entries (of either spelling) give
// way to one entry of the total the record now holds. With one record, the
// same puts right an entry that shows another total than the record's.
bool RepostMerged(Output& output, const UserRecordData& merged, bool& changed) {
  TopTenRepost repost;
  const TopTenReset result = RepostInTopTen(merged.Name, repost);
  TopTenNotChanged(output, result, "the top ten is unchanged (the caller's next completed level or log-on posts the "
                                   "total)");
  // Whether the table became different, which is not the same as the result: a repost can succeed
  // and find nothing to alter.
  changed = repost.changed;
  return result == TopTenReset::Done;
}

}  // namespace

int MergeCaller(Output& output, const std::string& typedName) {
  const std::string name = Cp437Of(typedName);
  if (!UserBaseThere(output)) return kExitProblem;
  UserRecordData merged;
  int records = 0;
  const UserChange change = MergeUser(name, merged, records);
  if (change == UserChange::NotFound) {
    NotFound(output, name);
    return kExitProblem;
  }
  if (change != UserChange::Done) return ChangeFailed(output, change, "merged");
  bool changed = false;
  const bool tableDone = RepostMerged(output, merged, changed);
  // Read after the repost, so that it is the new place; asked before, it would be the place of the
  // old entries.
  const int place = TopTenPlace(merged.Name);
  if (output.json) {
    // The 0 is only a filler. The next line erases the log-on field and all after it, the closing
    // brace included, and the output then adds its own fields and closes the object.
    std::string caller = JsonCaller(merged, 0);
    caller.erase(caller.rfind(",\"logons_in_log\""));
    output.out << caller << ",\"merged\":" << records << ",\"top_ten_place\":" << place << "}\n";
  } else if (records < 2) {
    // With one record the top ten was reposted all the same, so the answer may still have a
    // corrected entry to tell of. Place 0 then means that the record's true total is too low for
    // the table.
    output.out << "\"" << Utf8Of(merged.Name) << "\" has one record; nothing to merge";
    if (changed) {
      output.out << "; its top-ten entry now shows the record's total, "
                 << (place ? "at place " + std::to_string(place) : std::string("too low to stand there"));
    }
    output.out << ".\n";
  } else {
    output.out << records << " records of \"" << Utf8Of(merged.Name) << "\" merged into one: levels completed "
               << merged.LevelsCompleted << ", progress " << merged.Progress << ", total score " << merged.TotalScore
               << ", level " << merged.CurrentLevel << "; top ten: "
               << (place ? "place " + std::to_string(place) : std::string("not in it"))
               << " (run \"quabbler-sysop bulletins\" to show it on the board now).\n";
  }
  return tableDone ? kExitOk : kExitProblem;
}

}  // namespace sysop
