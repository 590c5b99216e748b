/*
 * Builds the text of League.Ini in memory, has the league's own parser read it back, and makes
 * directories and writes the file only when the parser has no complaint. AddLeagueBoard appends a
 * section on the coordinator and prints a join command with the same key and session password;
 * JoinLeague turns such a command's options into the member's file. Both write League.Ini after
 * the directories are made, then print the binkd lines from the parsed configuration. The helpers
 * report their own failure on the error stream and return false, which the two commands turn into
 * an exit code.
 */
#include "sysop/league_setup.h"

#include <charconv>
#include <filesystem>
#include <unistd.h>

#include "league/delivery.h"
#include "league/digest.h"
#include "league/ftn_address.h"
#include "sysop/league_check.h"
#include "util/file_rewrite.h"

namespace sysop {

namespace {

using namespace league;
namespace fs = std::filesystem;

constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kSessionLength = 16;
constexpr std::size_t kIniLimit = 1024 * 1024;
constexpr char kBinkdTried[] = "binkd 1.1a-115";

// A word for a POSIX shell: as it stands when it holds nothing the shell
// takes apart, else in single quotes.
std::string Quoted(const std::string& text) {
  // Empty text starts as not plain and comes out as '', since an unquoted empty word would vanish
  // from the command line and shift the arguments after it.
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("_./:@-,+=").find(c) != std::string_view::npos);
  if (plain) return text;
  std::string quoted = "'";
  // A single quote can't stand inside single quotes, so it closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "host:port", the port 1 to 65535 and the host without blanks.
bool IsHostPort(const std::string& text) {
  // The last colon splits host from port, and the host can't be empty.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || text.find_first_of(" \t;\"") != std::string::npos) return false;
  int port = 0;
  const char* end = text.data() + text.size();
  // The number must run to the very end of the text: "host:" and "host:24554x" fail here, while
  // "host:70000" parses and then fails the range test.
  const auto [at, error] = std::from_chars(text.data() + colon + 1, end, port);
  return error == std::errc() && at == end && port >= 1 && port <= 65535;
}

// Turns the separators into dashes so that the address is a single path component: 777:1/2 gives
// 777-1-2.
std::string AddressLeaf(const FtnAddress& address) {
  std::string leaf = AddressText(address);
  for (char& c : leaf)
    if (c == ':' || c == '/' || c == '.') c = '-';
  return leaf;
}

// Used both for the Outbox= line and for the directory that is made, so the two must keep coming
// from here. Mail /m and address 777:1/2 give /m/box/to-777-1-2.
std::string BoxFor(const std::string& mail, const FtnAddress& to) { return mail + "/box/to-" + AddressLeaf(to); }

// League.Ini and binkd.conf get absolute paths because the mailer may be started from another
// directory. The normalizing works on the text alone and follows no links; if the current
// directory can't be found, the path is kept as given.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The mailer's directories (see the header) and the link's own one.
bool MakeMailDirectories(const std::string& mail, const std::string& link, std::string& why) {
  // Directories that exist already are no error, so each further add-board can run this again. The
  // first failure ends the loop and leaves those made before it in place.
  for (const std::string& directory :
       {mail + "/in", mail + "/in-insecure", mail + "/temp", mail + "/outbound", link}) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
      why = "can't make \"" + directory + "\": " + error.message();
      return false;
    }
  }
  return true;
}

// Linux keeps a link to the running program at /proc/self/exe. Without it the bare name is used,
// which then has to be found through PATH.
std::string ToolPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("quabbler-sysop") : self.string();
}

std::string IniLine(const std::string& key, const std::string& value) { return key + "=" + value + "\n"; }

// An empty name, key or host leaves its line out; join relies on this for the coordinator's
// section. A section gets either Flow or Outbox, not both.
std::string LinkSection(const FtnAddress& address, const std::string& name, const std::string& key,
                        const std::string& mail, bool flow, const std::string& session, const std::string& host) {
  std::string text = "[Board " + AddressText(address) + "]\n";
  if (!name.empty()) text += IniLine("Name", name);
  if (!key.empty()) text += IniLine("Key", key);
  text += flow ? IniLine("Flow", mail + "/outbound") : IniLine("Outbox", BoxFor(mail, address));
  text += IniLine("Session", session);
  if (!host.empty()) text += IniLine("Host", host);
  return text;
}

// The coordinator calls this with its own address as both address and coordinator and with an
// empty key, as each member's key stands in that member's section. A member passes the one key it
// was given.
std::string LeagueSection(const std::string& league, const std::string& id, const std::string& address,
                          const std::string& board, const std::string& coordinator, const std::string& key,
                          const std::string& mail, const std::string& host) {
  std::string text = "[League]\n" + IniLine("Name", league) + IniLine("Id", id) + IniLine("Address", address) +
                     IniLine("Board", board) + IniLine("Coordinator", coordinator);
  if (!key.empty()) text += IniLine("Key", key);
  return text + IniLine("Inbound", mail + "/in") + IniLine("Insecure", mail + "/in-insecure") +
         IniLine("Mail", mail) + IniLine("Host", host) + IniLine("ExpireDays", "14");
}

// The text as League.Ini would read it; every problem on the error stream.
bool Readable(Output& output, const std::string& text, LeagueConfig& config) {
  // The caller's config is replaced even when there are problems, so it may be used only after a
  // true result.
  std::vector<ConfigProblem> problems;
  config = ParseLeagueConfig(text, problems);
  for (const ConfigProblem& problem : problems)
    output.err << "quabbler-sysop: " << kLeagueIniName << ": " << Utf8Of(problem.what) << " (fix: "
               << Utf8Of(problem.fix) << ")\n";
  return problems.empty();
}

// Returns false so that a bool helper can return the call itself; the int commands write "return
// Fail(...), kExitProblem", where the comma drops the false and keeps the exit code.
bool Fail(Output& output, const std::string& why) {
  output.err << "quabbler-sysop: " << why << "\n";
  return false;
}

// An option that was not given and one given as empty look the same to the callers.
std::string Setting(const Request& request, const std::string& option) {
  const auto found = request.settings.find(option);
  return found == request.settings.end() ? std::string() : found->second;
}

// The settings a command needs, each one named when missing.
bool HasSettings(Output& output, const Request& request, std::initializer_list<const char*> options) {
  // Gathers all the missing options before failing, so the sysop sees them in one message, such as
  // "league join needs --key --mail".
  std::string missing;
  for (const char* option : options)
    if (Setting(request, option).empty()) missing += std::string(missing.empty() ? "" : " ") + "--" + option;
  if (missing.empty()) return true;
  return Fail(output, "league " + request.name + " needs " + missing);
}

// The door's directory is taken from the current directory, so the command must run there for the
// exec and crontab lines to name the right one.
void PrintBinkd(Output& output, const LeagueConfig& config) {
  const std::string door = fs::current_path().string();
  const std::string tool = ToolPath();
  output.out << "\nThis board's binkd.conf for the league (a binkd of its own; to a binkd that runs\n"
                "already, add the node lines and the exec line):\n\n"
             << LeagueBinkdConf(config, door, tool)
             << "\nAnd an hourly event (crontab), for a packet binkd's exec did not run for:\n"
             << "17 * * * * " << Quoted(tool) << " --dir " << Quoted(door) << " league event\n";
}

bool AddressArgument(Output& output, const std::string& text, FtnAddress& address) {
  if (const auto parsed = ParseFtnAddress(text)) {
    address = *parsed;
    return true;
  }
  return Fail(output, "\"" + text + "\" is not an FTN address (zone:net/node or zone:net/node.point)");
}

// The coordinator's League.Ini before a board is added: the file as it
// stands, or the [League] section the first add-board writes.
bool CoordinatorText(Output& output, const Request& request, std::string& text) {
  FileFailure failure;
  switch (ReadWholeFile(kLeagueIniName, kIniLimit, text, failure)) {
    case WholeRead::Failed: return Fail(output, failure.Text());
    case WholeRead::Read:
      // Options for the [League] section would have no effect on a file that exists, so they are
      // refused, with the first one named, instead of being dropped in silence.
      if (!request.settings.empty())
        return Fail(output, std::string(kLeagueIniName) +
                                " is here already: --" + request.settings.begin()->first +
                                " belongs to the first add-board (edit League.Ini to change it)");
      return true;
    case WholeRead::Missing: break;
  }
  if (!HasSettings(output, request, {"league", "id", "address", "board", "mail", "host"})) return false;
  if (!IsHostPort(Setting(request, "host"))) return Fail(output, "--host takes HOST:PORT, where this board's binkd listens");
  const std::string address = Setting(request, "address");
  // Giving the same address twice is what makes this board the coordinator.
  text = LeagueSection(Setting(request, "league"), Setting(request, "id"), address, Setting(request, "board"), address,
                       "", Absolute(Setting(request, "mail")), Setting(request, "host"));
  return true;
}

bool WriteIni(Output& output, const std::string& text) {
  if (auto refused = WriteFileAtomically(kLeagueIniName, text)) return Fail(output, *refused);
  return true;
}

}  // namespace

std::string LeagueBinkdConf(const LeagueConfig& config, const std::string& door, const std::string& tool) {
  // Without Mail= the parent of the inbound serves: /m/in gives /m. The outbound, temporary
  // inbound and log paths all hang on this value.
  const std::string mail = !config.mail.empty() ? config.mail : fs::path(config.inbound).parent_path().string();
  const std::string insecure = !config.insecure.empty() ? config.insecure : mail + "/in-insecure";
  const std::string host = config.host.substr(0, config.host.rfind(':'));
  const std::string port = config.host.empty() ? "24554" : config.host.substr(config.host.rfind(':') + 1);
  std::string board = Utf8Of(config.board);
  // The name goes between double quotes in binkd.conf, where a quote of its own would end the
  // string early: Hub "One" becomes Hub One.
  std::erase(board, '"');
  std::string conf = "# binkd.conf of " + AddressText(config.address) + " \"" + board + "\" for the league " +
                     config.id + " (tried on " + kBinkdTried + ")\n";
  conf += "domain fidonet " + mail + "/outbound " + std::to_string(config.address.zone) + "\n";
  conf += "address " + AddressText(config.address) + "@fidonet\n";
  conf += "sysname \"" + board + "\"\nlocation \"Unknown\"\nsysop \"Sysop\"\nnodeinfo 115200,TCP,BINKP\n";
  conf += "iport " + port + "\n";
  // A board named by its IP address listens there alone.
  if (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos) conf += "bindaddr " + host + "\n";
  conf += "inbound " + config.inbound + "\ninbound-nonsecure " + insecure + "\ntemp-inbound " + mail + "/temp\n";
  conf += "log " + mail + "/binkd.log\n";
  for (const LeagueLink& link : config.links) {
    // binkd reads a node line by position, so a missing host or password needs a "-" to hold its
    // place. The filebox comes one field after the password's neighbour, hence the extra "-"
    // before it. A link with neither host nor filebox gives "node 777:1/3@fidonet - pw3".
    conf += "node " + AddressText(link.address) + "@fidonet " + (link.host.empty() ? "-" : link.host) + " " +
            (link.session.empty() ? "-" : link.session);
    if (!link.outbox.empty()) conf += " - " + link.outbox;
    conf += "\n";
  }
  // The door's path is quoted for the shell inside binkd's own double quotes, so a directory such
  // as /bbs/door one stays one argument.
  conf += "exec \"" + Quoted(tool) + " --dir " + Quoted(door) + " league event\" *.qlp\n";
  return conf;
}

// The request must already hold ADDRESS and NAME. All refusals come before the first change on
// disk, and the text is parsed twice: once as it stands, to learn whether this board may add
// members, and once with the new section.
int AddLeagueBoard(Output& output, const Request& request) {
  FtnAddress address;
  if (!AddressArgument(output, request.arguments[0], address)) return kExitProblem;
  const std::string name = request.arguments[1];
  const std::string memberHost = request.arguments.size() > 2 ? request.arguments[2] : "";
  if (request.arguments.size() > 3) return Fail(output, "league add-board takes ADDRESS NAME [HOST:PORT]"), kExitUsage;
  if (!memberHost.empty() && !IsHostPort(memberHost))
    return Fail(output, "\"" + memberHost + "\" is not HOST:PORT (where the member's binkd listens)"), kExitProblem;
  std::string text;
  LeagueConfig config;
  if (!CoordinatorText(output, request, text) || !Readable(output, text, config)) return kExitProblem;
  if (!config.IsCoordinator())
    return Fail(output, "this board is a member (Coordinator=" + AddressText(config.coordinator) +
                            "): boards are added on the coordinator"),
           kExitProblem;
  // A second section for the same address, or one for the coordinator itself, is refused here
  // before any secret is drawn.
  if (config.Link(address) != nullptr || address == config.address)
    return Fail(output, "[Board " + AddressText(address) + "] is in League.Ini already"), kExitProblem;
  // The new filebox path is built from Mail=, and the member's join line needs Host= as its
  // --coordinator-host.
  if (config.mail.empty() || config.host.empty())
    return Fail(output, "League.Ini's [League] needs Mail= (the mailer's directory) and Host= (HOST:PORT of its binkd)"),
           kExitProblem;

  // Each secret is drawn once and goes into both the new section and the printed join line; the
  // two boards only agree because the values are the same.
  const std::string key = RandomSecret(kKeyLength);
  const std::string session = RandomSecret(kSessionLength);
  // In a file edited by hand the last line may lack its newline, and "[Board ...]" would then run
  // on from that line.
  if (!text.empty() && text.back() != '\n') text += "\n";
  text += LinkSection(address, name, key, config.mail, request.flow, session, memberHost);
  std::string why;
  if (!Readable(output, text, config)) return kExitProblem;
  // The directories come before the file, so when one can't be made League.Ini stays as it was and
  // the command can be repeated.
  if (!MakeMailDirectories(config.mail, request.flow ? config.mail + "/outbound" : BoxFor(config.mail, address), why))
    return Fail(output, why), kExitProblem;
  if (!WriteIni(output, text)) return kExitProblem;

  // The second Readable refilled config from the text with the new section, which is where this
  // link comes from; the config of the first parse does not have it.
  const LeagueLink* link = config.Link(address);
  output.out << "[Board " << AddressText(address) << "] \"" << Utf8Of(link->name) << "\" added to League.Ini, "
             << (request.flow ? "through the BSO outbound " + link->flow : "through the filebox " + link->outbox)
             << ",\nwith a key and a session password drawn at random.\n\n"
             << "The member's sysop runs this line (send it privately: it holds the board's key),\n"
             << "with the member's own door directory, mail directory and HOST:PORT:\n\n"
             << "quabbler-sysop --dir /bbs/doors/quabbler league join " << AddressText(address) << " "
             << Quoted(Utf8Of(link->name)) << " --league " << Quoted(Utf8Of(config.name)) << " --id "
             << Quoted(config.id) << " --coordinator " << AddressText(config.address) << " --coordinator-host "
             << config.host << " --key " << key << " --session " << session << (request.flow ? " --flow" : "")
             << " --mail /bbs/mail --host " << (memberHost.empty() ? "member.example.org:24554" : memberHost) << "\n";
  PrintBinkd(output, config);
  return kExitOk;
}

// The request must already hold the board's address and name. Unlike add-board, this builds the
// whole file from the options and refuses to run over an existing one.
int JoinLeague(Output& output, const Request& request) {
  FtnAddress address;
  FtnAddress coordinator;
  if (!AddressArgument(output, request.arguments[0], address)) return kExitProblem;
  if (!HasSettings(output, request, {"league", "id", "coordinator", "coordinator-host", "key", "session", "mail", "host"}) ||
      !AddressArgument(output, Setting(request, "coordinator"), coordinator))
    return kExitProblem;
  for (const char* option : {"host", "coordinator-host"})
    if (!IsHostPort(Setting(request, option)))
      return Fail(output, "--" + std::string(option) + " takes HOST:PORT, where that board's binkd listens"), kExitProblem;
  if (fs::exists(kLeagueIniName))
    return Fail(output, std::string(kLeagueIniName) + " is here already: move it aside to join anew"), kExitProblem;
  const std::string mail = Absolute(Setting(request, "mail"));
  // The coordinator's section gets no name and no key: the member's key stands in [League], and
  // this section only tells how to reach the coordinator and with which session password.
  const std::string text =
      LeagueSection(Setting(request, "league"), Setting(request, "id"), AddressText(address), request.arguments[1],
                    AddressText(coordinator), Setting(request, "key"), mail, Setting(request, "host")) +
      LinkSection(coordinator, "", "", mail, request.flow, Setting(request, "session"),
                  Setting(request, "coordinator-host"));
  LeagueConfig config;
  if (!Readable(output, text, config)) return kExitProblem;
  if (config.IsCoordinator()) return Fail(output, "the board's address is the coordinator's"), kExitProblem;
  std::string why;
  if (!MakeMailDirectories(mail, request.flow ? mail + "/outbound" : BoxFor(mail, coordinator), why))
    return Fail(output, why), kExitProblem;
  if (!WriteIni(output, text)) return kExitProblem;
  output.out << "League.Ini written: " << AddressText(address) << " \"" << Utf8Of(config.board)
             << "\" in the league " << Utf8Of(config.name) << " (" << config.id << "), coordinator "
             << AddressText(coordinator) << ".\n";
  // The check reads the file just written, so it sees what later commands will see. Problems do
  // not undo the join: League.Ini stays, the binkd lines are still printed and only the exit code
  // tells. Running join again would be refused because the file exists, so the way on is to fix
  // and run `league check`.
  CheckReport report;
  CheckLeague(report);
  for (const Problem& problem : report.problems)
    output.out << Utf8Of(problem.file) << ": " << Utf8Of(problem.what) << "\n    fix: " << Utf8Of(problem.fix) << "\n";
  if (report.problems.empty()) output.out << "Checked (league check): all is well.\n";
  PrintBinkd(output, config);
  return report.problems.empty() ? kExitOk : kExitProblem;
}

}  // namespace sysop
