/*
 * Builds the texts for --help and --version and decides from the arguments whether one of them is
 * wanted. IntroductionFor goes through the arguments in order and returns the text for the first
 * one it knows; without a match it returns no value, and the door runs. Both texts take the
 * version from the same constant, so a new number has to be entered only once here. Nothing is
 * printed by these functions: the caller gets a string.
 */
#include "program/program_help.h"

// A const at namespace scope is private to its file unless it was declared extern before. The
// declarations in program_help.h give these two external linkage, so that include has to stay
// above them.
const char* const kProgramName = "Quabbler";
// The test of --version spells out "Quabbler 1.11", so it has to change together with this number.
const char* const kProgramVersion = "1.11";

// Joins name and version to one raw string, so the first line reads "Quabbler 1.11, an action game
// that runs as a BBS door." The name is made a std::string first because two character pointers
// cannot be added. Inside the literal, line breaks and spaces go out exactly as typed, a comment
// would be printed, and a closing parenthesis followed directly by a double quote would end the
// text. Keep lines within 79 characters and each exit code at the start of its line after two
// spaces: the tests check both.
std::string HelpText() {
  return std::string(kProgramName) + " " + kProgramVersion +
         R"(, an action game that runs as a BBS door.

Usage:
  quabbler /PORT:<n> /F:<first> /L:<last> [/Baud:<rate>] [/Min:<min>]
  quabbler /PORT:<n> /LOGIN [/Min:<min>]
  quabbler /DROP:<DOOR.SYS or its directory> [/Baud:<rate>] [/Min:<min>]
  quabbler /DOR:<DORINFO.DEF or its directory> [/Baud:<rate>] [/Min:<min>]
  quabbler /CHAIN:<CHAIN.TXT or its directory> [/Baud:<rate>] [/Min:<min>]
  quabbler /DOOR32:<DOOR32.SYS or its directory> [/Baud:<rate>] [/Min:<min>]
  quabbler --help | --version

Start it with the door directory as the current directory.

Options (names in any case; each may also come from the environment
variable C_ and the name in capitals, such as C_PORT, when not given):
  /PORT:<n>       the caller's COM port, from 1; 0 is a local game
  /Baud:<rate>    the line's rate, at most 38400; wins over the drop file's
  /Min:<min>      the minutes the caller may stay (15, or the drop file's)
  /F:<first>      the caller's first name, with /PORT: ("Mary Ann" in quotes)
  /L:<last>       the caller's last name, with /PORT:
  /LOGIN          the door's own log-in in place of /F: and /L: (a name and
                  a password of the caller's own; C_LOGIN=1 does the same)
  /DROP:<path>    read DOOR.SYS
  /DOR:<path>     read DORINFO.DEF, else DORINFO2.DEF
  /CHAIN:<path>   read CHAIN.TXT
  /DOOR32:<path>  read DOOR32.SYS
  /LINE:<line>    the caller's line, as QUABBLER_COM<n> below names it
  --help          this text
  --version       the program's name and version

Drop files (found whatever the case of their names):
  DOOR.SYS      line 1 port (COM1:; COM0: local), 2 rate, 4 node, 10 name,
                19 minutes left
  DOOR32.SYS    line 1 comm type (0 local, 1 serial, 2 telnet), 2 handle,
                3 rate, 6 name, 9 minutes left, 11 node
  DORINFO.DEF   line 4 port, 5 rate, 7 and 8 first and last name,
                12 minutes left (node 255); also DORINFO2.DEF, or a file
                of any name given as the path (DORINFO1.DEF)
  CHAIN.TXT     line 3 name, 16 seconds left, 20 rate, 21 port (node 255)

The caller's line: COM port n is what QUABBLER_COM<n> names; without it
the start-up ends with exit code 1 ("QUABBLER_COM1 is not set"), and no
/dev/ttyS<n-1> is opened by default:
  QUABBLER_COM1=/dev/ttyUSB0            a serial port or pseudo-terminal,
                                        set raw, 8 data bits, no parity
  QUABBLER_COM1=stdio                   the standard input and output
  QUABBLER_COM1=socket:3                a connected socket inherited as 3
  QUABBLER_COM1=telnet:3                the same, speaking telnet
  QUABBLER_COM1=rlogin:0                the same, a board's rlogin caller
                                        (checked against Boards.Ini)
  QUABBLER_COM1=tcp:127.0.0.1:5000      a connection back to the board
  QUABBLER_COM1=telnet-tcp:[::1]:5000   the same, speaking telnet
  QUABBLER_CHARSET=utf8                 every caller's terminal shows UTF-8
                                        (cp437: code page 437); else each
                                        caller's, from telnet or rlogin, or
                                        asked at the log-in
  QUABBLER_DROP_SOCKET=telnet           sockets from drop files speak telnet

Files in the door directory:
  Quabbler.Lvs                  the levels: map, progress needed, awarded
  QW1.Ans ... QW17.Ans          the screens (the sysop's own art may do)
  QW18.Ans, QW18.Txt            the templates of the score bulletins
  Quabbler.Usr                  the user base, 138 bytes per caller
  TopTen.Scr                    the top ten, 690 bytes
  QW_Scores.Ans, QW_Scores.Txt  the score bulletins, at every normal end
  Quabbler.Log                  log-ons, log-outs, levels played, errors
  UserBase.Lck, TopTen.Lck      locks, so that several nodes can share
  LvNotes.Dat                   what the levels file's notices last said
  LgNotes.Dat                   what the log was last told of a bad League.Ini
  Boards.Ini                    the boards that may send rlogin callers
  Quabbler.Pwd, Quabbler.Try    password hashes (mode 0600), failed log-ins
  League.Ini                    this board's league, when it is in one
  QW19.Ans                      the league's top ten screen
  QW20.Ans, QW20.Txt            the templates of the league bulletins
  QW_League.Ans, QW_League.Txt  the league bulletins, at every toss
  League/                       the league's state, and packets refused

Exit codes:
  0    normal end
  1    the caller's port could not be opened, or the call was refused
       (a board not let in, wrong passwords)
  2    the call ended early: carrier lost, time used up, a minute without
       keys, the sysop's Alt-H, or a fatal error (see Quabbler.Log)
  3    unusable command line or drop file (the usage screen)
  255  Ctrl-C at the local console (and SIGINT, SIGHUP or SIGTERM in a
       local game)

See quabbler(6).
)";
}

// The newline at the end belongs to the text, which is "Quabbler 1.11" and a line end.
std::string VersionText() { return std::string(kProgramName) + " " + kProgramVersion + "\n"; }

// Compares whole arguments, case included. "/F:--help" is therefore a first name and not a request
// for help, and "--HELP" is not recognised, although the slash options may be written in any case.
std::optional<std::string> IntroductionFor(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // The first match decides and the rest is not looked at: "--version --help" gives the version,
    // and a wrong option after "--help" goes unnoticed.
    if (argument == "--help" || argument == "-h") return HelpText();
    if (argument == "--version") return VersionText();
  }
  // Also the result for an empty argument list. No value is different from an empty text: it tells
  // the caller to go on with the door.
  return std::nullopt;
}
