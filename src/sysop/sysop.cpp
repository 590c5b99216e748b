#include "sysop/sysop.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>

#include "door/door_state.h"
#include "sysop/callers.h"
#include "sysop/command_line.h"
#include "sysop/door_check.h"
#include "sysop/door_owner.h"
#include "sysop/league.h"
#include "sysop/league_setup.h"
#include "sysop/passwords.h"
#include "sysop/scores.h"
#include "sysop/text_out.h"

namespace sysop {

namespace {

// Every file of the door stands in its directory, named relative to it.
bool EnterDirectory(const std::string& directory, std::ostream& err) {
  // With an error_code the filesystem calls report failure here and do not throw, so it becomes a
  // message and an exit code.
  std::error_code error;
  // A plain file fails this without an error, while a missing path sets one, so the reason is
  // added only when there is one.
  if (!std::filesystem::is_directory(directory, error)) {
    err << "quabbler-sysop: " << directory << " is not a directory"
        << (error ? ": " + error.message() : std::string()) << "\n";
    return false;
  }
  std::filesystem::current_path(directory, error);
  if (error) {
    err << "quabbler-sysop: cannot enter " << directory << ": " << error.message() << "\n";
    return false;
  }
  return true;
}

// Whether the command makes, changes or removes files of the door (the
// lock files of a read do not count: a read leaves a missing one missing).
bool Writes(const Request& request) {
  switch (request.command) {
    case Command::Reset:
    case Command::Delete:
    case Command::Merge:
    case Command::TopTenReset:
    case Command::Bulletins:
    case Command::Password: return true;
    case Command::League: return request.name != "show" && request.name != "check" && request.name != "status";
    default: return false;
  }
}

// Every file the tool writes stays one the door's user (the directory's
// owner) can read and write: root goes on as that user, another user is
// refused a command that writes.
bool RunAsTheDoorsUser(const Request& request, std::ostream& err) {
  struct stat directory {};
  if (::stat(".", &directory) != 0) {
    err << "quabbler-sysop: cannot look at the door directory: " << std::strerror(errno) << "\n";
    return false;
  }
  std::string why;
  const OwnerStep step = OwnerStepFor(::geteuid(), directory.st_uid, Writes(request));
  if (step == OwnerStep::AsIs) return true;
  const std::string owner = UserName(directory.st_uid);
  switch (step) {
    case OwnerStep::AsIs: return true;
    case OwnerStep::Become:
      if (BecomeOwner(directory.st_uid, directory.st_gid, why)) return true;
      err << "quabbler-sysop: cannot become " << owner << ", the owner of the door directory: " << why
          << "; nothing was changed\n";
      return false;
    case OwnerStep::Refuse:
      err << "quabbler-sysop: the door directory belongs to " << owner << ", the user the door runs as: run the"
          << " tool as " << owner << " (sudo -u " << owner << " quabbler-sysop ...) or as root, so that the files"
          << " it writes stay the door's; nothing was changed\n";
      return false;
  }
  return false;
}

int Dispatch(const Request& request, Output& output) {
  switch (request.command) {
    case Command::Help: output.out << HelpText(); return kExitOk;
    case Command::List: return ListCallers(output);
    case Command::Show: return ShowCaller(output, request.name);
    case Command::Reset: return ResetCaller(output, request.name);
    case Command::Delete: return DeleteCaller(output, request.name);
    case Command::Merge: return MergeCaller(output, request.name);
    case Command::TopTen: return ShowTopTenTable(output);
    case Command::TopTenReset: return ResetTopTenTable(output);
    case Command::Bulletins: return RebuildBulletins(output);
    case Command::Password: return SetPassword(output, request.name, request.clear, std::cin);
    case Command::Charset: return ClearCharset(output, request.name);
    case Command::Check: return RunCheck(output, std::filesystem::current_path().string());
    case Command::League:
      if (request.name == "add-board") return AddLeagueBoard(output, request);
      if (request.name == "join") return JoinLeague(output, request);
      return RunLeague(output, request.name);
  }
  return kExitUsage;
}

}  // namespace

int RunSysop(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Request request;
  std::string error;
  if (!ParseCommandLine(arguments, request, error)) {
    err << "quabbler-sysop: " << error << " (quabbler-sysop --help lists the commands)\n";
    return kExitUsage;
  }
  Output output{out, err, request.json};
  if (request.command == Command::Help) return Dispatch(request, output);
  if (!EnterDirectory(request.directory, err)) return kExitProblem;
  if (!RunAsTheDoorsUser(request, err)) return kExitProblem;
  // The log's name comes from the door's name, as in the door itself.
  DoorName = "Quabbler";
  return Dispatch(request, output);
}

}  // namespace sysop
