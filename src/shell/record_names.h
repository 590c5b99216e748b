// Who a caller is, as the user base's 64-character Name says it:
//
//   "[TAG]ALIAS"  a caller sent by the board of Boards.Ini's [Board TAG]
//                 over rlogin (the pair of board and alias);
//   anything else a caller of the door's own log-in (/LOGIN), or of a board
//                 that runs the door itself (its drop file's name).
//
// No other name begins with "[": the door's start-up turns a leading "["
// of a drop file's or the command line's name into "(", and the log-in
// refuses one, so no caller can ever take a board's caller's record.
#pragma once

#include <string>

// The longest name the door's own log-in takes.
constexpr std::size_t kLogInNameMax = 30;

// The name under which two names count as the same caller's: without
// regard to case (code page 437's letters, as the user base compares them)
// or to blanks at either end. Every comparison of callers' names goes through it.
std::string CallerNameKey(const std::string& name);
bool SameCallerName(const std::string& a, const std::string& b);

// The record name of `alias` from the board tagged `tag`, cut to the 64
// characters a record holds.
std::string BoardCallerName(const std::string& tag, const std::string& alias);
// True for a record name made by BoardCallerName; `tag` and `alias` get
// its parts.
bool SplitBoardCallerName(const std::string& name, std::string& tag, std::string& alias);

// A record name as the top ten and the bulletins show it: a board's caller
// as "ALIAS (Board's Name)" (the Name= of Boards.Ini, else the tag), cut to
// the 64 characters of the table's column; any other name as it stands.
// The caller's own part shows its parentheses as "<" and ">", so that only
// a board's name stands in parentheses.
std::string ShownCallerName(const std::string& name);

// A name typed at the log-in made fit to keep: as a drop file's name is
// cleaned (code page 437, no control bytes), with its blanks at both ends
// and runs of blanks inside taken out. Empty when it is not a name the
// log-in takes (blank, too long, beginning with "[", or holding a
// parenthesis, the mark of a board's name); `why` then says
// what is wrong, in words for the caller.
std::string LogInName(const std::string& typed, std::string& why);
