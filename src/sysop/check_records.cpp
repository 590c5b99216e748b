// The check of the two binary files: the user base and the top ten.
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "shell/top_ten.h"
#include "shell/user_base.h"
#include "sysop/door_check.h"
#include "util/name_fold.h"

namespace sysop {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// What is impossible in a record the door wrote, or empty when nothing is.
std::string ImpossibleValues(const UserRecordData& record) {
  // Collects the findings in one text with commas between them, so a record with no name and level
  // 0 gives "an empty name, level 0". The caller takes an empty text to mean that the record
  // passed.
  std::string found;
  auto add = [&](const std::string& what) { found += (found.empty() ? "" : ", ") + what; };
  if (record.Name.empty()) add("an empty name");
  if (record.Progress < 0) add("progress " + std::to_string(record.Progress));
  if (record.CurrentLevel < 1) add("level " + std::to_string(record.CurrentLevel));
  if (record.LevelsCompleted < 0) add("levels completed " + std::to_string(record.LevelsCompleted));
  if (record.TotalScore < 0) add("total score " + std::to_string(record.TotalScore));
  // Tests for any total other than 0, so a total of -5 with no level completed is named twice:
  // once as a negative score and once here.
  if (record.LevelsCompleted == 0 && record.TotalScore != 0) add("a score without a completed level");
  if (record.FirstOption > 1 || record.ShowMessages > 1 || record.LinePacing > 1) add("an option byte other than 0 or 1");
  return found;
}

void CheckRecords(CheckReport& report, const UserBaseContents& contents) {
  // Maps the folded name to the number of the first record that bears it. Numbers count from 1, as
  // in the messages.
  std::map<std::string, int> firstRecord;
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    const UserRecordData& record = contents.records[i];
    const int number = static_cast<int>(i) + 1;
    const std::string impossible = ImpossibleValues(record);
    if (!impossible.empty()) {
      report.problems.push_back(
          {kUserBaseName, number, "record " + std::to_string(number) + " (" + Quoted(record.Name) + ") holds " + impossible,
           record.Name.empty() ? "nobody can log on as an empty name: quabbler-sysop delete cannot name it either, so "
                                 "restore the file from a backup"
                               : "quabbler-sysop reset " + Quoted(record.Name) + " (or delete it)"});
    }
    // `emplace` leaves an entry that is already there alone, so `first` points at the earliest
    // record with this name and a third record is also measured against that one, not against the
    // second.
    const auto [first, added] = firstRecord.emplace(FoldedName(record.Name), number);
    if (added) continue;
    const UserRecordData& firstOne = contents.records[static_cast<std::size_t>(first->second) - 1];
    const std::string firstText = " (the first is record " + std::to_string(first->second) + ")";
    // Both branches concern one folded name, and the exact spelling decides which advice fits.
    // With "Ann" in record 2, "ANN" in record 5 and "Ann" in record 7, record 5 is reported as
    // another case and record 7 as a second record, each against record 2.
    if (firstOne.Name == record.Name) {
      report.problems.push_back({kUserBaseName, number,
                                 "record " + std::to_string(number) + " is a second record of " + Quoted(record.Name) +
                                     firstText + "; the door only ever uses the first",
                                 "quabbler-sysop delete " + Quoted(record.Name) + " removes both; or leave it"});
    } else {
      // Kept from before names were found without regard to case: one
      // caller's progress split in two.
      report.problems.push_back(
          {kUserBaseName, number,
           "record " + std::to_string(number) + " (" + Quoted(record.Name) + ") is the same caller as record " +
               std::to_string(first->second) + " (" + Quoted(firstOne.Name) +
               ") in another case; the door only uses the first",
           "quabbler-sysop merge " + Quoted(firstOne.Name) +
               " makes them one (the highest progress, the sums of levels, score and kills)"});
    }
  }
}

}  // namespace

// Settles whether the file can be used at all before looking inside: a file that is not regular,
// or any result but `Read`, ends the check here. A problem with place 0 concerns the whole file;
// other places are record numbers.
void CheckUserBase(CheckReport& report) {
  if (ReportedNotRegular(report, kUserBaseName)) return;
  UserBaseContents contents;
  switch (ReadUserBase(contents)) {
    case UserBaseRead::Missing:
      // A user base that does not exist yet is normal for a new door, so it goes under what was
      // checked and not under the problems.
      report.checked.push_back(std::string(kUserBaseName) + ": none yet (the first call makes it)");
      return;
    case UserBaseRead::Unreadable:
      // The reason comes from `errno` as `ReadUserBase` left it, so nothing that can set `errno`
      // may be put between that call and this text.
      report.problems.push_back({kUserBaseName, 0, std::string("cannot be read: ") + std::strerror(errno),
                                 "give it to the user the door runs as (chown) with read and write access"});
      return;
    case UserBaseRead::Busy:
      report.problems.push_back({kUserBaseName, 0, std::string(kUserBaseLockName) + " stayed locked: not checked",
                                 "run the check again (a node holds the user base only for a moment)"});
      return;
    case UserBaseRead::Read: break;
  }
  // The bytes left over after the last whole record. If 10 bytes follow three whole records,
  // `piece` is 10 and `whole` is the length of the three, which is the size the truncate advice
  // gives.
  const int32_t piece = contents.length % kUserRecordSize;
  if (piece != 0) {
    const int32_t whole = contents.length - piece;
    report.problems.push_back(
        {kUserBaseName, 0,
         std::to_string(contents.length) + " bytes is not a whole number of " + std::to_string(kUserRecordSize) +
             "-byte records: the last " + std::to_string(piece) + " bytes are a record cut short",
         "the next new caller's record takes their place; to cut them now, while no node plays: truncate -s " +
             std::to_string(whole) + " " + kUserBaseName});
  }
  // Runs after a cut tail was reported too, so the records that were read are still checked.
  CheckRecords(report, contents);
  report.checked.push_back(std::string(kUserBaseName) + ": " + std::to_string(contents.records.size()) + " caller(s)");
}

namespace {

// The table held against the records: an entry is a record's total as it
// stood when posted, so an entry with no record, or with another total
// than its record's, is a change the table missed.
void CheckTopTenAgainstRecords(CheckReport& report, const TopTenTable& table) {
  // Reads the user base afresh. When that gives anything but `Read`, the comparison is dropped
  // without a problem, because `CheckUserBase` is the one that reports those states.
  UserBaseContents contents;
  if (ReadUserBase(contents) != UserBaseRead::Read) return;
  std::map<std::string, const UserRecordData*> firstRecords;  // folded name: the record the door uses
  // The map holds pointers into `contents.records`, so that vector must not change while the map
  // is in use. `emplace` keeps the first record of a folded name and ignores later ones.
  for (const UserRecordData& record : contents.records) firstRecords.emplace(FoldedName(record.Name), &record);
  std::set<std::string> seen;  // a name's second entry is named as such
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    const TopTenEntry& entry = table[place - 1];
    // The test for an empty name comes first, so unused places never enter `seen`. A repeated name
    // is skipped because `CheckTopTen` has already reported it, and only its highest place is
    // compared.
    if (entry.Name.empty() || !seen.insert(FoldedName(entry.Name)).second) continue;
    const std::string at = "place " + std::to_string(place) + " (" + Quoted(entry.Name) + ", " +
                           std::to_string(entry.Score) + ")";
    const auto found = firstRecords.find(FoldedName(entry.Name));
    if (found == firstRecords.end()) {
      report.problems.push_back({kTopTenName, place, at + " has no record in " + std::string(kUserBaseName),
                                 "quabbler-sysop delete " + Quoted(entry.Name) + " takes it out of the top ten"});
      continue;
    }
    // Equal totals need no word. An entry of 500 against a record of 300 is reported as more than
    // the record holds, and 300 against 500 as less, for which a log-on is offered as a second way
    // to mend it.
    const int32_t total = found->second->TotalScore;
    if (total == entry.Score) continue;
    // Uses the record's spelling of the name, which may differ in case from the one in the table.
    const std::string fix = "quabbler-sysop merge " + Quoted(found->second->Name) + " puts the record's total there";
    if (entry.Score > total) {
      report.problems.push_back({kTopTenName, place, at + " is more than the record holds (" + std::to_string(total) +
                                                         "): a change of the record the table missed", fix});
    } else {
      report.problems.push_back({kTopTenName, place, at + " is less than the record holds (" + std::to_string(total) +
                                                         "): a call ended before it posted",
                                 "the caller's next log-on posts it; or " + fix});
    }
  }
}

}  // namespace

// Checks from the outside in: the kind of file, whether it can be read, its length, names that
// stand twice, and last the scores against the user base. The later steps need a filled `table`,
// so they come after the switch has let only `Read` through.
void CheckTopTen(CheckReport& report) {
  if (ReportedNotRegular(report, kTopTenName)) return;
  TopTenTable table;
  TopTenFacts facts;
  switch (ReadTopTen(table, facts)) {
    case TopTenRead::Missing:
      report.checked.push_back(std::string(kTopTenName) + ": none yet (the first completed level makes it)");
      return;
    case TopTenRead::Unreadable:
      // Relies on `errno` from `ReadTopTen`, so keep calls that could change it away from here.
      report.problems.push_back({kTopTenName, 0, std::string("cannot be read: ") + std::strerror(errno),
                                 "give it to the user the door runs as (chown) with read and write access"});
      return;
    case TopTenRead::Untrusted:
      // Reads through `facts.fault` without a test, so `ReadTopTen` must fill it whenever it
      // returns `Untrusted`. The fault brings its own place number.
      report.problems.push_back(
          {kTopTenName, facts.fault->place,
           facts.fault->what + ": not a top ten the door wrote; callers see ten empty places, and the door's next "
                               "post keeps it as " + kTopTenBadName + " and starts a new table",
           "quabbler-sysop topten --reset (the table starts afresh; each caller's total comes back at the next "
           "log-on), or restore it from a backup"});
      return;
    case TopTenRead::Read: break;
  }
  // Shared by the two problems below, which have the same remedy.
  const std::string reset = "quabbler-sysop topten --reset (the table starts afresh), or restore it from a backup";
  const int64_t length = facts.length;
  // A wrong length does not end the check: the table was still read, so its entries are looked at
  // as well.
  if (length != kTopTenFileSize) {
    report.problems.push_back({kTopTenName, 0,
                               std::to_string(length) + " bytes, not " + std::to_string(kTopTenFileSize) +
                                   " (ten entries of " + std::to_string(kTopTenEntrySize) + ")",
                               reset});
  }
  std::set<std::string> names;  // folded: one caller in any case
  for (int place = 1; place <= kTopTenPlaces; ++place) {
    const TopTenEntry& entry = table[place - 1];
    if (entry.Name.empty()) continue;
    // `insert` reports false in `second` when the folded name is already there. With "Ann" at
    // place 2 and "ANN" at place 6, place 6 is the one reported.
    if (!names.insert(FoldedName(entry.Name)).second) {
      report.problems.push_back({kTopTenName, place, "place " + std::to_string(place) + " holds " + Quoted(entry.Name) +
                                                         " a second time", reset});
    }
  }
  CheckTopTenAgainstRecords(report, table);
  // `names` holds folded names without repeats, so this counts different callers and not filled
  // places.
  report.checked.push_back(std::string(kTopTenName) + ": " + std::to_string(names.size()) + " caller(s) in ten places");
}

}  // namespace sysop
