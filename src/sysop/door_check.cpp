/*
 * Checks the current directory's files and prints what it finds as text or JSON.
 * CheckDoorDirectory passes one CheckReport through a row of part checks, and each appends its
 * problems and its lines on what was checked. RunCheck prints that report and takes the exit code
 * from whether it holds a problem. Files are named relative to the working directory, so the
 * process must already stand in the door directory; the name given to RunCheck is only printed.
 */
#include "sysop/door_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "league/league_config.h"
#include "sysop/door_owner.h"
#include "sysop/league_check.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/open_file.h"

namespace sysop {

namespace {

std::string Place(const Problem& problem) {
  return problem.line > 0 ? problem.file + ":" + std::to_string(problem.line) : problem.file;
}

// The files the door writes besides those that are checked on their own.
const char* const kWrittenFiles[] = {"Quabbler.Usr", "TopTen.Scr",   "Quabbler.Log",  "UserBase.Lck",
                                     "TopTen.Lck",   "QW_Scores.Ans", "QW_Scores.Txt", "Quabbler.Pwd",
                                     "Password.Lck", "Quabbler.Try",  "LogInTry.Lck",  "LvNotes.Dat"};

// Who owns a file and its mode, for a file the door's user cannot write:
// the usual cause is the sysop's tool or an editor run as root.
std::string OwnerAndMode(const std::string& name) {
  // When stat fails the result is empty, so the caller's sentence simply ends after its reason.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return "";
  // The mask 07777 leaves at most four octal digits, which fit with the terminator; a mode of 0644
  // prints as "0644".
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return " (owned by " + UserName(st.st_uid) + ", mode " + mode + ")";
}

}  // namespace

void CheckDirectoryWritable(CheckReport& report) {
  // The report may come in with problems from other checks. Comparing with this count at the end
  // makes only this check's own problems hold back the "writable" line.
  const std::size_t before = report.problems.size();
  // The tool run as root goes on as the directory's owner (door_owner.h):
  // what it may write here is what the door's user may.
  struct stat directory {};
  const bool asOwner = ::stat(".", &directory) == 0 && directory.st_uid == ::geteuid();
  // Running as somebody else is noted under what was checked, not as a problem, so it does not
  // change the exit code.
  if (!asOwner) {
    report.checked.push_back("checked as " + UserName(::geteuid()) + ", not as " + UserName(directory.st_uid) +
                             ", the directory's owner and the door's user: run the check as root or as " +
                             UserName(directory.st_uid) + " to see what the door may write");
  }
  // A real file made and removed again is the one sure test: permissions,
  // access lists, a read-only mount and a full disk all show.
  const std::string probe = ProcessTemporaryName("Quabbler.Chk");
  OpenFile created(FileCreate(probe));
  if (!created.IsOpen()) {
    report.problems.push_back({".", 0, std::string("the directory cannot be written: ") + std::strerror(errno),
                               "the door makes and renames files here: make the directory writable for the user "
                               "the door runs as (chown that user, or chmod u+w), and see that the disk has room"});
  } else {
    // Closed before it is deleted, so that the check leaves neither an open handle nor a file
    // behind.
    created.Close();
    FileDelete(probe);
  }
  for (const char* name : kWrittenFiles) {
    // A file that is not there is no problem here: whether it could be made is what the probe
    // above has tested.
    if (!FileExists(name)) continue;
    // Opening for reading and writing is the whole test; nothing is written, so the file's
    // contents stay as they are.
    const OpenFile file(FileOpen(name, ModeReadWriteShared));
    if (!file.IsOpen()) {
      // The text is copied before UserName and OwnerAndMode run, because their system calls may
      // change errno.
      const std::string reason = std::strerror(errno);
      const std::string user = UserName(::geteuid());
      report.problems.push_back({ResolveFileName(name), 0,
                                 (asOwner ? "the door's user (" + user + ")" : user) +
                                     " cannot open it for writing: " + reason +
                                     OwnerAndMode(name),
                                 "give the file to the user the door runs as (chown " + user + " " +
                                     ResolveFileName(name) + "), or make it writable (chmod u+w)"});
    }
  }
  if (report.problems.size() == before) report.checked.push_back("the directory and the files the door writes: writable");
}

void CheckScreenFiles(CheckReport& report) {
  std::vector<std::string> names;
  // Eighteen .Ans names and QW18.Txt make 19, so a full directory is reported as "19 of 19
  // present".
  for (int n = 1; n <= 18; ++n) names.push_back("QW" + std::to_string(n) + ".Ans");
  names.push_back("QW18.Txt");
  int present = 0;
  for (const std::string& name : names) {
    if (FileExists(name)) {
      ++present;
      continue;
    }
    // True for QW18.Ans and QW18.Txt alike, but not for QW1.Ans, whose fourth character is a dot.
    const bool bulletin = name.starts_with("QW18");
    report.problems.push_back(
        {name, 0, bulletin ? "missing: the score bulletins are not rebuilt without it" : "missing: callers see an error line in its place",
         "copy it from the installation's share/quabbler directory (or draw your own)"});
  }
  // Added whether or not files are missing; with QW5.Ans gone it says "18 of 19 present".
  report.checked.push_back("screen files QW1.Ans to QW18.Ans and QW18.Txt: " + std::to_string(present) + " of " +
                           std::to_string(names.size()) + " present");
}

bool ReportedNotRegular(CheckReport& report, const std::string& name) {
  const char* notPlain = NotARegularFile(name);
  // A null result means a regular file. A missing file also gives false, which leaves the caller
  // free to word that case itself. The test hangs on the exact text "no such file": if
  // NotARegularFile worded it otherwise, missing files would be reported here with the advice to
  // remove them.
  if (notPlain == nullptr || std::string(notPlain) == "no such file") return false;
  report.problems.push_back({name, 0, std::string(notPlain) + ": the door cannot use it",
                             "remove it; the door needs a regular file of that name"});
  return true;
}

CheckReport CheckDoorDirectory() {
  CheckReport report;
  // Runs first, so a directory that cannot be written heads the list of problems; a test relies on
  // that place.
  CheckDirectoryWritable(report);
  CheckUserBase(report);
  CheckTopTen(report);
  CheckLevelsFile(report);
  CheckScreenFiles(report);
  // A board without the league's ini file is in no league, so its absence is not reported.
  if (FileExists(league::kLeagueIniName)) CheckLeague(report);
  CheckBoardsIni(report);
  CheckCallerKeys(report);
  return report;
}

int RunCheck(Output& output, const std::string& directory) {
  const CheckReport report = CheckDoorDirectory();
  const bool well = report.problems.empty();
  if (output.json) {
    // The JSON form returns before the text form starts, so the output holds one or the other.
    // Strings pass through JsonString here and through Utf8Of in the text form.
    output.out << "{\"directory\":" << JsonString(directory) << ",\"ok\":" << (well ? "true" : "false")
               << ",\"checked\":[";
    for (std::size_t i = 0; i < report.checked.size(); ++i) output.out << (i ? "," : "") << JsonString(report.checked[i]);
    output.out << "],\"problems\":[";
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
      const Problem& p = report.problems[i];
      output.out << (i ? ",\n " : "") << "{\"file\":" << JsonString(p.file) << ",\"line\":" << p.line
                 << ",\"problem\":" << JsonString(p.what) << ",\"fix\":" << JsonString(p.fix) << "}";
    }
    output.out << "]}\n";
    return well ? kExitOk : kExitProblem;
  }
  output.out << "Checking the door directory " << Utf8Of(directory) << "\n";
  for (const std::string& line : report.checked) output.out << "  " << Utf8Of(line) << "\n";
  for (const Problem& p : report.problems) {
    output.out << Utf8Of(Place(p)) << ": " << Utf8Of(p.what) << "\n    fix: " << Utf8Of(p.fix) << "\n";
  }
  if (well) {
    output.out << "All is well.\n";
  } else {
    output.out << report.problems.size() << " problem(s) found.\n";
  }
  return well ? kExitOk : kExitProblem;
}

}  // namespace sysop
