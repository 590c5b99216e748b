#include "shell/record_names.h"

#include "door/clean_name.h"
#include "shell/boards_ini.h"
#include "shell/user_base.h"
#include "util/name_fold.h"
#include "util/text.h"

std::string CallerNameKey(const std::string& name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = name.find_last_not_of(' ');
  return FoldedName(name.substr(first, last - first + 1));
}

bool SameCallerName(const std::string& a, const std::string& b) { return CallerNameKey(a) == CallerNameKey(b); }

std::string BoardCallerName(const std::string& tag, const std::string& alias) {
  return CutText("[" + tag + "]" + alias, kUserNameMax);
}

bool SplitBoardCallerName(const std::string& name, std::string& tag, std::string& alias) {
  if (name.empty() || name[0] != '[') return false;
  const std::size_t close = name.find(']');
  if (close == std::string::npos || close == 1) return false;
  tag = name.substr(1, close - 1);
  alias = name.substr(close + 1);
  return true;
}

namespace {

// A caller's own part of a shown name, its parentheses as "<" and ">": the
// only parenthesised part a shown name has is a board's, so no caller (a
// drop file's "BOB (Dove's Nest BBS)", an alias that holds a board's name)
// is shown as another board's caller.
std::string WithoutParentheses(std::string text) {
  for (char& c : text) {
    if (c == '(') c = '<';
    if (c == ')') c = '>';
  }
  return text;
}

}  // namespace

std::string ShownCallerName(const std::string& name) {
  std::string tag, alias;
  // A record kept before its name was cleaned as it is now shows cleaned.
  if (!SplitBoardCallerName(name, tag, alias)) return WithoutParentheses(WithoutControlBytes(name));
  alias = WithoutParentheses(WithoutControlBytes(alias));
  std::string problem;
  const std::vector<BoardEntry> boards = ReadBoardsIni(problem);
  const BoardEntry* board = FindBoard(boards, tag);
  const std::string boardName = board != nullptr && !board->name.empty() ? board->name : tag;
  // The board's name is the sysop's text: in code page 437 without control
  // bytes, as every name that is shown.
  return CutText(alias + " (" + CleanCallerName(boardName) + ")", kUserNameMax);
}

std::string LogInName(const std::string& typed, std::string& why) {
  const std::string cleaned = CleanCallerName(typed);
  std::string name;
  for (const char c : cleaned) {
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name.push_back(c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) {
    why = "A name, please.";
  } else if (name.size() > kLogInNameMax) {
    why = "At most " + DecimalText(static_cast<long>(kLogInNameMax)) + " characters, please.";
  } else if (name[0] == '[') {
    why = "A name cannot begin with \"[\".";
  } else if (name.find_first_of("()") != std::string::npos) {
    // The top ten shows a board's caller as "ALIAS (Board's Name)".
    why = "A name cannot hold \"(\" or \")\".";
  } else {
    return name;
  }
  return std::string();
}
