/*
 * Turns the tool's arguments into a `Request`, or into an error text for the first thing that does
 * not fit. `ParseCommandLine` first has `TakeOptions` sort all the arguments into options and
 * plain words, so options may stand before or after the command. It then looks up the first word,
 * checks the number of arguments, and checks that the options belong to that command. These steps
 * build on each other: later ones index into the words because earlier ones have proved that they
 * are there. The caller should use the request only when the result is true.
 */
#include "sysop/command_line.h"

#include <map>

namespace sysop {

namespace {

// What `TakeOptions` finds but cannot judge yet, since whether these options are allowed depends
// on the command, which may come after them. `--json` and `--dir` suit any command and go straight
// into the request.
struct Words {
  std::vector<std::string> words;  // the command and its arguments
  bool reset = false;
  bool clear = false;
  bool help = false;
  bool flow = false;
  // Option name without its dashes, then its value. An option given twice keeps the last value.
  std::map<std::string, std::string> settings;
};

// Takes the options out of the arguments; false with `error` for one that
// is unknown or lacks its value.
bool TakeOptions(const std::vector<std::string>& arguments, Request& request, Words& words, std::string& error) {
  bool directoryGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--json") {
      request.json = true;
    } else if (argument == "--reset") {
      words.reset = true;
    } else if (argument == "--clear") {
      words.clear = true;
    } else if (argument == "--help" || argument == "-h") {
      words.help = true;
    } else if (argument == "--flow") {
      words.flow = true;
    } else if (argument.starts_with("--") && IsLeagueSetting(argument.substr(2, argument.find('=') - 2))) {
      const std::size_t equals = argument.find('=');
      // With "--host=a:1" `equals` is 6, so the name is the 4 characters from position 2 and the
      // value starts at 7. Without an equals sign the count becomes a huge number, and `substr`
      // stops at the end of the text. Only the first equals sign splits, so a value may contain
      // more of them.
      const std::string option = argument.substr(2, equals - 2);
      if (equals != std::string::npos) {
        words.settings[option] = argument.substr(equals + 1);
      } else if (i + 1 == arguments.size()) {
        error = "the option " + argument + " needs a value";
        return false;
      } else {
        // Takes the next argument whatever it looks like and steps past it: after "--key --flow"
        // the key is "--flow" and the flow option is not set.
        words.settings[option] = arguments[++i];
      }
    } else if (argument == "--dir" || argument == "-d") {
      if (i + 1 == arguments.size()) {
        error = "the option " + argument + " needs a directory";
        return false;
      }
      request.directory = arguments[++i];
      directoryGiven = true;
    } else if (argument.starts_with("--dir=")) {
      // 6 is the length of "--dir=". Nothing after it gives an empty directory, which is refused
      // after the loop.
      request.directory = argument.substr(6);
      directoryGiven = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" does not get here and counts as a plain word. "--" does get here, so it cannot
      // be used to end the options, and a name that begins with a dash is taken for an option.
      error = "unknown option \"" + argument + "\"";
      return false;
    } else {
      words.words.push_back(argument);
    }
  }
  // Tested after the loop, so it is the last directory given that counts: an empty one followed by
  // a proper one passes.
  if (directoryGiven && request.directory.empty()) {
    error = "the option --dir needs a directory";
    return false;
  }
  return true;
}

// The words a user can type. `TopTenReset` is not among them, because it is reached through
// "topten" with --reset. The map is built at the first call and shared from then on.
const std::map<std::string, Command>& CommandNames() {
  static const std::map<std::string, Command> names = {
      {"list", Command::List},     {"show", Command::Show},           {"reset", Command::Reset},
      {"delete", Command::Delete}, {"topten", Command::TopTen},       {"bulletins", Command::Bulletins},
      {"check", Command::Check},   {"help", Command::Help},           {"merge", Command::Merge},
      {"league", Command::League}, {"password", Command::Password}, {"charset", Command::Charset},
  };
  return names;
}

// How many arguments each command takes after its name: {least, most}.
std::pair<std::size_t, std::size_t> ArgumentCount(Command command) {
  // A command without a case here takes no arguments, so a new one that needs some must be added.
  // The range for `League` is only a rough one, from a lone word such as "send" up to "add-board"
  // with address, name and host; `ParseCommandLine` settles the exact count for each word.
  switch (command) {
    case Command::Show:
    case Command::Reset:
    case Command::Delete:
    case Command::Merge:
    case Command::Charset:
    case Command::Password: return {1, 1};
    case Command::Check: return {0, 1};
    case Command::League: return {1, 4};
    default: return {0, 0};
  }
}

// Words the error for a wrong number of arguments. It must be kept in step with `ArgumentCount`,
// as nothing ties the two together.
std::string ArgumentsWanted(const std::string& name, Command command) {
  switch (command) {
    case Command::Show:
    case Command::Reset:
    case Command::Delete:
    case Command::Merge:
    case Command::Charset:
    case Command::Password: return "\"" + name + "\" takes one caller's name (in quotes when it has blanks)";
    case Command::Check: return "\"check\" takes at most one directory";
    case Command::League:
      return "\"league\" takes one of send, toss, event, show, status and check, or add-board ADDRESS NAME "
             "[HOST:PORT], or join ADDRESS NAME";
    default: return "\"" + name + "\" takes no arguments";
  }
}

}  // namespace

bool IsLeagueSetting(const std::string& option) {
  // Names without dashes, matched whole. A name listed here is at once accepted by `TakeOptions`
  // as an option that needs a value, which is why "flow", which takes none, is handled apart.
  static const char* const kSettings[] = {"league", "id",  "address", "board",   "mail",
                                          "host",   "key", "session", "coordinator", "coordinator-host"};
  for (const char* known : kSettings)
    if (option == known) return true;
  return false;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, Request& request, std::string& error) {
  // Clears whatever the caller's request held, so nothing of an earlier parse remains. After a
  // failure it may be partly filled.
  request = Request{};
  Words words;
  if (!TakeOptions(arguments, request, words, error)) return false;
  if (words.words.empty()) {
    // With --help alone the request still holds its default command, which is `Help`.
    if (words.help) return true;
    error = "no command given";
    return false;
  }
  const std::string& name = words.words.front();
  const auto found = CommandNames().find(name);
  if (found == CommandNames().end()) {
    error = "unknown command \"" + name + "\"";
    return false;
  }
  // Help wins before the arguments are counted, so "show --help" works without a name. An unknown
  // command has already been refused by then, with or without --help.
  request.command = words.help ? Command::Help : found->second;
  if (request.command == Command::Help) return true;

  // Leaves out the command itself: "show" alone has a count of 0, which is below its least of 1.
  const std::size_t count = words.words.size() - 1;
  const auto [least, most] = ArgumentCount(request.command);
  if (count < least || count > most) {
    error = ArgumentsWanted(name, request.command);
    return false;
  }
  // Compares with `TopTen` because the command becomes `TopTenReset` further down. If that change
  // were moved above this test, "topten --reset" would be refused.
  if (words.reset && request.command != Command::TopTen) {
    error = "--reset belongs to \"topten\"";
    return false;
  }
  if (words.clear && request.command != Command::Password && request.command != Command::Charset) {
    error = "--clear belongs to \"password\" and \"charset\"";
    return false;
  }
  // For "charset" the option is compulsory, as clearing is all it does; "password" works with or
  // without it.
  if (request.command == Command::Charset && !words.clear) {
    error = "\"charset\" takes --clear (the caller chooses again at the next log-on)";
    return false;
  }
  // Reading `words[1]` relies on the count check above, which grants `League` at least one
  // argument, and on the command being tested first.
  const bool setup = request.command == Command::League && (words.words[1] == "add-board" || words.words[1] == "join");
  if ((words.flow || !words.settings.empty()) && !setup) {
    // Names one offender: --flow if it was given, else the first setting in alphabetical order, so
    // --key with --host is reported as --host.
    error = "--" + (words.flow ? std::string("flow") : words.settings.begin()->first) +
            " belongs to \"league add-board\" and \"league join\"";
    return false;
  }
  request.flow = words.flow;
  request.settings = words.settings;
  request.clear = words.clear;
  if (words.reset) request.command = Command::TopTenReset;
  // A directory after "check" replaces the one from --dir.
  if (request.command == Command::Check && count == 1) request.directory = words.words[1];
  if (request.command == Command::League) {
    // For `League` the name field carries the word after the command, and what follows that word
    // goes into `arguments`, which is empty for "league send".
    request.name = words.words[1];
    request.arguments.assign(words.words.begin() + 2, words.words.end());
    const std::size_t extra = request.arguments.size();
    const bool plain = request.name == "send" || request.name == "toss" || request.name == "show" ||
                       request.name == "check" || request.name == "status" || request.name == "event";
    // The exact counts: none after the plain words, two for "join", and two or three for
    // "add-board", where the upper limit comes from the earlier maximum of 4 arguments in all. An
    // unknown word fits none of these and gets the same error.
    if (!(plain && extra == 0) && !(request.name == "add-board" && extra >= 2) &&
        !(request.name == "join" && extra == 2)) {
      error = ArgumentsWanted(name, request.command);
      return false;
    }
    return true;
  }
  // `Check` is left out because its argument is a directory, already stored above.
  if (count == 1 && request.command != Command::Check) {
    request.name = words.words[1];
    // An empty argument in quotes still counts as one, so it passes the count check and has to be
    // caught here.
    if (request.name.empty()) {
      error = "an empty name names no caller";
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  // One long text, kept by hand: a new command or option has to be added here as well as in
  // `CommandNames`, `ArgumentCount` or `TakeOptions`. The lines are joined as they stand, so each
  // needs its own line end.
  return "Usage: quabbler-sysop [--dir DIR] [--json] COMMAND [ARGUMENTS]\n"
         "Looks after the files of a Quabbler door directory; safe while nodes play.\n"
         "\n"
         "Commands:\n"
         "  list              every caller: levels completed, progress, total score,\n"
         "                    the level Play starts next, log-ons found in the log\n"
         "  show NAME         one caller's whole record\n"
         "  reset NAME        the caller's progress, level, totals and kills back to a\n"
         "                    new caller's, the record and options kept; the caller\n"
         "                    leaves the top ten\n"
         "  delete NAME       the caller's record removed (and the top-ten entry, and\n"
         "                    the password of the door's own log-in)\n"
         "  merge NAME        one caller's records that differ only in the case of the\n"
         "                    name (check lists them) made one, in the first one's\n"
         "                    place and spelling: the highest progress and its level,\n"
         "                    the sums of levels completed, total score and kills,\n"
         "                    the first record's options; the top ten shows the sum\n"
         "  topten            the top ten\n"
         "  topten --reset    the top ten emptied\n"
         "  bulletins         QW_Scores.Ans and QW_Scores.Txt rebuilt from the top ten\n"
         "  password NAME     the caller's password for the door's own log-in (/LOGIN):\n"
         "                    typed twice on a terminal, else the first line of the\n"
         "                    standard input; only its Argon2id hash is kept\n"
         "  password NAME --clear\n"
         "                    the password cleared: the caller chooses a new one at\n"
         "                    the next log-in\n"
         "  charset NAME --clear\n"
         "                    the caller's answer about how their terminal draws the\n"
         "                    screens forgotten: they are asked again at the next\n"
         "                    log-on (also a caller a board sends)\n"
         "  check [DIR]       every file the door reads and writes checked; each problem\n"
         "                    named with its fix\n"
         "  league send       this board's snapshot to the coordinator (on the\n"
         "                    coordinator: the league table to every member)\n"
         "  league toss       the league packets in the mailer's inbound checked and\n"
         "                    merged; refused ones moved to League/Bad and logged\n"
         "  league event      toss, then send: the coordinator its table when the toss\n"
         "                    merged a packet, a member its snapshot when it changed\n"
         "                    (for the mailer's exec line and an hourly cron line)\n"
         "  league show       the league's boards and its top ten\n"
         "  league status     what was last sent, acknowledged and refused, and the\n"
         "                    packets waiting for each link\n"
         "  league check      League.Ini and every path it names checked\n"
         "  league add-board ADDRESS NAME [HOST:PORT] [--flow]\n"
         "                    on the coordinator: a member added (its key made at\n"
         "                    random, its filebox or --flow the BSO outbound); prints\n"
         "                    the member's join line and this board's binkd.conf. The\n"
         "                    first one also takes --league NAME --id ID --address\n"
         "                    ADDRESS --board NAME --mail DIR --host HOST:PORT\n"
         "  league join ADDRESS NAME --league NAME --id ID --coordinator ADDRESS\n"
         "              --coordinator-host HOST:PORT --key KEY --session PASSWORD\n"
         "              --mail DIR --host HOST:PORT [--flow]\n"
         "                    on a member, as add-board printed it: League.Ini written\n"
         "                    and checked; prints this board's binkd.conf\n"
         "\n"
         "Options:\n"
         "  -d, --dir DIR     the door directory (default: the current directory)\n"
         "  --json            the answer as JSON, for board software and scripts\n"
         "  -h, --help        this text\n"
         "\n"
         "Names are found without regard to case, as the door finds its callers\n"
         "(a-z and code page 437's accented pairs such as ü/Ü); put a name with\n"
         "blanks in quotes. A change to a caller on line stands: the door adds to it\n"
         "only what the call earns afterwards. The door directory's owner is taken\n"
         "for the user the door runs as: run as root, the tool goes on as that user;\n"
         "as another user it refuses the commands that write.\n"
         "\n"
         "Exit codes: 0 done (check: all is well), 1 a problem found or the command\n"
         "could not be done, 2 a command line that could not be understood.\n"
         "See quabbler-sysop(8).\n";
}

}  // namespace sysop
