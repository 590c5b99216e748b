#include "sysop/sysop.h"

#include <filesystem>
#include <iostream>

#include "door/door_state.h"
#include "sysop/callers.h"
#include "sysop/command_line.h"
#include "sysop/door_check.h"
#include "sysop/league.h"
#include "sysop/league_setup.h"
#include "sysop/passwords.h"
#include "sysop/scores.h"
#include "sysop/text_out.h"

namespace sysop {

namespace {

// Every file of the door stands in its directory, named relative to it.
bool EnterDirectory(const std::string& directory, std::ostream& err) {
  std::error_code error;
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
  // The log's name comes from the door's name, as in the door itself.
  DoorName = "Quabbler";
  return Dispatch(request, output);
}

}  // namespace sysop
