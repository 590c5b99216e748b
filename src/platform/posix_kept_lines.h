// The lines kept for the operator after the exit, as they are printed on
// standard error: whole in a file or the journal, where a reader's own tools
// fold them; on a terminal folded to its width between words, so that a
// path or a "tcp:<host>:<port>" is never cut in two.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// `line` in rows of at most `width` characters, broken at a blank (the
// blanks at the break dropped); a word longer than a row is cut at the
// width. A width of 0 keeps the line whole.
std::vector<std::string> WrapBetweenWords(const std::string& line, std::size_t width);

}  // namespace platform
